"""The example scripts run as their usage lines say, on the bundled data."""
import pathlib
import subprocess
import sys

from conftest import DATA, VELMAR, run

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


def run_example(name, *args, cwd):
    return subprocess.run([sys.executable, str(EXAMPLES / name), *map(str, args)], cwd=cwd, capture_output=True,
                          text=True)


def test_training_with_validation_prints_the_curve_and_keeps_the_best(tmp_path):
    done = run_example("train_with_validation.py", DATA / "train", DATA / "test", "net.bpn", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.count(" ok\n") == 4  # two files, two passes each
    assert (tmp_path / "net.bpn").exists() and (tmp_path / "net.best.bpn").exists()


def test_scoring_lists_the_positions_misjudged_most(tmp_path):
    assert run(VELMAR, "create", tmp_path / "net.bpn").returncode == 0
    done = run_example("score_positions.py", tmp_path / "net.bpn", DATA / "test" / "held-out.log", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert "misjudged most:" in done.stdout
