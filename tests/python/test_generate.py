"""velmar.generate and velmar.score_positions: the files velmar-gen writes,
from Python, with Debian's stockfish at a few hundred nodes."""
import os
import pathlib

import pytest
import velmar

from conftest import run

STOCKFISH = "/usr/games/stockfish"
VELMAR_GEN = str(pathlib.Path(os.environ["VELMAR_BINARY"]).with_name("velmar-gen"))

pytestmark = pytest.mark.skipif(not os.access(STOCKFISH, os.X_OK), reason="Debian's stockfish is not installed")


def logs(directory):
    return {p.name: p.read_bytes() for p in sorted(pathlib.Path(directory).glob("*.log"))}


def test_generate_writes_the_programs_files_and_goes_on_from_them(tmp_path):
    args = ["--engine", STOCKFISH, "--nodes", "200", "--games", "4", "--games-per-file", "2", "--max-plies", "30",
            "--seed", "9"]
    played = run(VELMAR_GEN, "play", tmp_path / "cli", *args)
    assert played.returncode == 0, played.stderr
    report = velmar.generate(str(tmp_path / "py"), engine=STOCKFISH, nodes=200, games=4, games_per_file=2,
                             max_plies=30, seed=9, jobs=2)
    assert report["games_played"] == 4 and report["files"] == ["games-00000.log", "games-00001.log"]
    assert logs(tmp_path / "py") == logs(tmp_path / "cli")
    # The program goes on from Python's run: nothing is left to play.
    again = run(VELMAR_GEN, "play", tmp_path / "py", *args)
    assert again.returncode == 0 and "Went on after 4 games" in again.stdout
    # Other settings in the same directory are refused.
    with pytest.raises(RuntimeError, match="other settings"):
        velmar.generate(str(tmp_path / "py"), engine=STOCKFISH, nodes=200, games=4, games_per_file=2,
                        max_plies=30, seed=10)


def test_score_positions_gives_the_programs_lines(tmp_path):
    source = tmp_path / "in.log"
    source.write_text("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1 [5]\nno position\n"
                      "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3\n")
    scored = run(VELMAR_GEN, "score", source, tmp_path / "cli.log", "--engine", STOCKFISH, "--nodes", "200")
    assert scored.returncode == 0, scored.stderr
    report = velmar.score_positions(str(source), str(tmp_path / "py.log"), engine=STOCKFISH, nodes=200)
    assert report == {"lines": 3, "written": 2, "malformed": 1, "mates_left_out": 0, "unscored": 0,
                      "clamped": 0}
    assert (tmp_path / "py.log").read_bytes() == (tmp_path / "cli.log").read_bytes()


def test_wrong_keywords_and_failing_engines_raise(tmp_path):
    with pytest.raises(ValueError, match="depth or nodes"):
        velmar.generate(str(tmp_path / "a"), engine=STOCKFISH, depth=3, nodes=100)
    with pytest.raises(ValueError, match="no such program"):
        velmar.score_positions("in", "out", engine="no-such-engine-anywhere")
    with pytest.raises(RuntimeError, match="cannot be started"):
        velmar.generate(str(tmp_path / "b"), engine="/no/such/engine", games=1)


# Each row: a keyword beyond its limit, and the command line's words for the
# same setting, which velmar-gen refuses too: Python is held to the limits
# of the program, so every run it starts has a record `play --resume` reads.
BEYOND_THE_LIMITS = [
    ({"hash": 0}, ["--hash", "0"]),
    ({"hash": 2 ** 20 + 1}, ["--hash", str(2 ** 20 + 1)]),
    ({"depth": 1001}, ["--depth", "1001"]),
    ({"nodes": 2 ** 50 + 1}, ["--nodes", str(2 ** 50 + 1)]),
    ({"timeout": 1000001}, ["--timeout", "1000001"]),
    ({"jobs": 1025}, ["--jobs", "1025"]),
    ({"games": 2 ** 40 + 1}, ["--games", str(2 ** 40 + 1)]),
    ({"games_per_file": 10 ** 9 + 1}, ["--games-per-file", str(10 ** 9 + 1)]),
    ({"seed": 2 ** 64 // 10 + 1}, ["--seed", str(2 ** 64 // 10 + 1)]),
    ({"max_plies": 100001}, ["--max-plies", "100001"]),
    ({"random_plies": (0, 100001)}, ["--random-plies", "0:100001"]),
    ({"adjudicate": (100001, 4)}, ["--adjudicate", "100001:4"]),
    ({"shard": (1, 1000001)}, ["--shard", "1/1000001"]),
]


@pytest.mark.parametrize("keywords,words", BEYOND_THE_LIMITS, ids=[str(k) for k, _ in BEYOND_THE_LIMITS])
def test_settings_beyond_the_programs_limits_are_refused_alike(tmp_path, keywords, words):
    played = run(VELMAR_GEN, "play", tmp_path / "cli", "--engine", STOCKFISH, *words)
    assert played.returncode == 1, played.stdout + played.stderr
    with pytest.raises(ValueError):
        velmar.generate(str(tmp_path / "py"), engine=STOCKFISH, **keywords)
    assert not (tmp_path / "cli").exists() and not (tmp_path / "py").exists()
