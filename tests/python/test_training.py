"""Network.train and Network.test against `velmar train` and `velmar test`
on the bundled positions: the same network bytes, the same curve, the same
errors; and what ends a run early (on_pass, an exception, Ctrl-C)."""
import csv
import os
import re
import signal
import threading
import warnings

import pytest

import velmar
from conftest import DATA, TEST_DATA, VELMAR, log_files, run

# The curve's columns that do not depend on the clock.
STEADY = ["pass", "file", "file_pass", "samples", "samples_seen", "train_error", "validation_error", "status",
          "train_zero_error", "train_material_error", "validation_zero_error", "validation_material_error"]


def figure(value):
    """A curve value as the CSV holds it: errors in %g, None as empty."""
    if value is None:
        return ""
    return "%g" % value if isinstance(value, float) else str(value)


@pytest.fixture
def work(tmp_path):
    """Two training files and a validation file of real positions, and a
    start network made by `velmar create`."""
    (tmp_path / "logs").mkdir()
    (tmp_path / "held").mkdir()
    lines = (DATA / "train" / "games-a.log").read_text().splitlines(keepends=True)
    (tmp_path / "logs" / "a.log").write_text("".join(lines[:400]))
    (tmp_path / "logs" / "b.log").write_text("".join(lines[400:700]))
    (tmp_path / "held" / "held.log").write_text((TEST_DATA / "positions.log").read_text())
    assert run(VELMAR, "create", tmp_path / "start.bpn").returncode == 0
    return tmp_path


def velmar_train(work, threads, passes, *options):
    """The network file and curve rows `velmar train` gives from start.bpn."""
    target = work / "velmar.bpn"
    target.write_bytes((work / "start.bpn").read_bytes())
    done = run(VELMAR, "train", "logs", target, threads, passes, "--curve", "velmar.csv", *options, cwd=work)
    assert done.returncode == 0, done.stderr
    with open(work / "velmar.csv", newline="") as curve:
        rows = [{key: row[key] for key in STEADY} for row in csv.DictReader(curve)]
    return target.read_bytes(), rows


def python_train(work, **arguments):
    net = velmar.Network.load(work / "start.bpn")
    rows = net.train(work / "logs", **arguments)
    net.save(work / "python.bpn")
    return (work / "python.bpn").read_bytes(), [{key: figure(row[key]) for key in STEADY} for row in rows]


@pytest.mark.parametrize("threads, passes, validated", [(1, 1, False), (2, 3, True), (4, 2, False)])
def test_training_gives_the_programs_network_and_curve(work, threads, passes, validated):
    options = ["--validate", "held"] if validated else []
    expected = velmar_train(work, threads, passes, *options)
    extra = {"validate": work / "held"} if validated else {}
    assert python_train(work, threads=threads, passes=passes, **extra) == expected


def test_a_failed_pass_goes_back_as_the_program_does(work):
    # Hundreds of steps change the weights before a score that is no number
    # fails the pass.
    with open(work / "logs" / "a.log", "a") as log:
        log.write(START_WITH_NAN)
    expected_bytes, expected_rows = velmar_train(work, 2, 2)
    with pytest.warns(RuntimeWarning) as warned:
        got_bytes, got_rows = python_train(work, threads=2, passes=2)
    assert [row["status"] for row in got_rows].count("failed") == 2
    # Each failed pass is told once, with the line and what failed there.
    failures = [str(w.message) for w in warned if "the pass failed" in str(w.message)]
    assert len(failures) == 2
    assert all(re.search(r"a\.log: line \d+: the score is not a number; the pass failed and the network went back "
                         r"to the last good one$", text) for text in failures)
    assert (got_bytes, got_rows) == (expected_bytes, expected_rows)


START_WITH_NAN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 [nan]\n"


def test_the_validation_keeps_the_best_network_and_writes_the_curve(work):
    net = velmar.Network.load(work / "start.bpn")
    rows = net.train(work / "logs", passes=2, validate=work / "held", curve=work / "curve.csv", best=work / "best.bpn",
                     checkpoint=work / "checkpoint.bpn")
    with open(work / "curve.csv", newline="") as curve:
        written = [{key: row[key] for key in STEADY} for row in csv.DictReader(curve)]
    assert written == [{key: figure(row[key]) for key in STEADY} for row in rows]
    lowest = min(row["validation_error"] for row in rows)
    tested = velmar.Network.load(work / "best.bpn").test(work / "held")
    assert tested["total"] == lowest
    assert (work / "checkpoint.bpn").exists()


def test_a_pass_whose_checkpoint_cannot_be_written_is_validated_as_its_file_would_hold_it(work):
    # Per-line errors are whole numbers: only a set of many thousands of
    # lines shows the 6-digit rounding of the network in its figure.
    (work / "big").mkdir()
    (work / "big" / "all.log").write_text("".join(path.read_text() for path in log_files()))
    net = velmar.Network.load(work / "start.bpn")
    with pytest.warns(RuntimeWarning, match="cannot write the checkpoint"):
        rows = net.train(work / "logs", validate=work / "big", checkpoint=work / "missing" / "checkpoint.bpn")
    net.save(work / "python.bpn")
    assert rows[-1]["validation_error"] == velmar.Network.load(work / "python.bpn").test(work / "big")["total"]


def test_on_pass_sees_every_row_and_can_end_the_run(work):
    seen = []
    net = velmar.Network.load(work / "start.bpn")
    rows = net.train(work / "logs", passes=3, on_pass=lambda row: seen.append(row) or len(seen) < 2)
    assert len(rows) == 2 and seen == rows
    assert [row["status"] for row in rows] == ["ok", "ok"]
    # What two passes over the first file give.
    (work / "logs").joinpath("b.log" if rows[0]["file"] == "a.log" else "a.log").unlink()
    assert run(VELMAR, "train", "logs", work / "start.bpn", 1, 2, cwd=work).returncode == 0
    net.save(work / "python.bpn")
    assert (work / "python.bpn").read_bytes() == (work / "start.bpn").read_bytes()


@pytest.mark.parametrize("returned", [None, True])
def test_only_false_from_on_pass_ends_the_run(work, returned):
    # A callback that only looks, such as one that prints, returns None.
    seen = []
    rows = velmar.Network.load(work / "start.bpn").train(work / "logs", passes=2,
                                                          on_pass=lambda row: seen.append(row) or returned)
    assert len(rows) == 4 and seen == rows


def test_an_exception_in_on_pass_ends_the_run_and_reaches_the_caller(work):
    net = velmar.Network.load(work / "start.bpn")

    def fail(row):
        raise LookupError("from on_pass")

    with pytest.raises(LookupError, match="from on_pass"):
        net.train(work / "logs", passes=3, on_pass=fail)
    net.save(work / "python.bpn")
    assert (work / "python.bpn").read_bytes() != (work / "start.bpn").read_bytes()


def interrupted_run(net, work, **arguments):
    """Trains with a SIGINT sent half a second in, which must raise
    KeyboardInterrupt; returns the rows of the curve file the run wrote."""
    timer = threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            net.train(work / "logs", curve=work / "curve.csv", **arguments)
    finally:
        timer.cancel()
    with open(work / "curve.csv", newline="") as curve:
        return list(csv.DictReader(curve))


def test_ctrl_c_stops_training_and_keeps_the_network_as_it_stands(work):
    lines = (work / "logs" / "a.log").read_text()
    (work / "logs" / "a.log").write_text(lines * 200)
    net = velmar.Network.load(work / "start.bpn")
    rows = interrupted_run(net, work, passes=1000)
    statuses = [row["status"] for row in rows]
    assert statuses[-1] == "interrupted"
    assert all(status == "ok" for status in statuses[:-1])
    net.save(work / "python.bpn")
    assert (work / "python.bpn").read_bytes() != (work / "start.bpn").read_bytes()


def test_ctrl_c_stops_a_validation_and_the_run_with_it(work):
    # Enough positions that the validation still runs half a second in:
    # some 900,000, several seconds of scoring in batches.
    held = (work / "held" / "held.log").read_text()
    (work / "held" / "held.log").write_text(held * 3000)
    rows = interrupted_run(velmar.Network.load(work / "start.bpn"), work, passes=1, validate=work / "held")
    # The first pass learned whole; its validation was cut short and gave no figure.
    assert [(row["status"], row["validation_error"]) for row in rows] == [("ok", "")]


def test_other_python_threads_run_while_the_network_learns(work):
    lines = (work / "logs" / "a.log").read_text()
    (work / "logs" / "a.log").write_text(lines * 10)
    ticks = []
    done = threading.Event()

    def tick():
        while not done.is_set():
            ticks.append(1)
            done.wait(0.01)

    ticker = threading.Thread(target=tick)
    ticker.start()
    try:
        velmar.Network.load(work / "start.bpn").train(work / "logs")
    finally:
        done.set()
        ticker.join()
    assert len(ticks) > 5


def test_the_network_refuses_work_from_on_pass_but_can_be_saved(work):
    net = velmar.Network.load(work / "start.bpn")
    outcomes = []

    def on_pass(row):
        net.save(work / f"pass{row['pass']}.bpn")
        outcomes.append(net.eta)
        with pytest.raises(RuntimeError, match="on_pass"):
            net.score(["8/8/8/8/8/8/8/K6k w - - 0 1"])
        return False

    net.train(work / "logs", on_pass=on_pass)
    assert outcomes == [net.eta]
    assert (work / "pass1.bpn").exists()


@pytest.mark.parametrize("threads", [1, 2])
def test_testing_gives_what_the_program_prints(work, threads):
    tested = velmar.Network.load(work / "start.bpn").test(work / "logs", threads=threads)
    printed = run(VELMAR, "test", "logs", work / "start.bpn", threads, cwd=work).stdout.splitlines()
    expected = [line for line in printed if line.startswith("Mean error over ")]
    assert ["Mean error over %s: %g" % item for item in tested["files"].items()] == expected
    assert "Total mean error: %g" % tested["total"] in printed
    assert "Answering 0 instead: %g" % tested["zero_error"] in printed
    assert "Counting material instead: %g" % tested["material_error"] in printed


def test_a_file_without_an_error_is_none_and_a_worse_network_is_told(work):
    """No file is reported as a perfect 0; a network that does worse than
    counting material hears so once."""
    (work / "logs" / "empty.log").write_text("")
    os.symlink(work / "nowhere.log", work / "logs" / "lost.log")
    net = velmar.Network.load(work / "start.bpn")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        tested = net.test(work / "logs")
    assert tested["files"]["empty.log"] is None
    assert tested["files"]["lost.log"] is None
    assert list(tested["files"]) == ["a.log", "b.log", "empty.log", "lost.log"]
    said = [str(warning.message) for warning in caught]
    assert any("empty.log: holds no line that can be scored" in text for text in said), said
    assert any("lost.log: cannot be read: No such file or directory" in text for text in said), said
    # A fresh network scores far worse than the count of the pieces.
    assert tested["total"] > tested["material_error"]
    assert sum("the network does worse on these positions than" in text for text in said) == 1

    (work / "nothing").mkdir()
    assert net.test(work / "nothing") == {"files": {}, "total": None, "zero_error": None, "material_error": None}


@pytest.mark.parametrize("call, error", [
    (lambda net, work: net.train(work / "missing"), FileNotFoundError),
    (lambda net, work: net.test(work / "missing"), FileNotFoundError),
    (lambda net, work: net.train(work / "logs", validate=work / "start.bpn"), ValueError),
    (lambda net, work: net.train(work / "logs", best=work / "best.bpn"), ValueError),
    (lambda net, work: net.train(work / "logs", threads=0), ValueError),
    (lambda net, work: net.train(work / "logs", threads=-1), TypeError),
    (lambda net, work: net.train(work / "logs", on_pass=3), TypeError),
    (lambda net, work: net.train(42), TypeError),
    (lambda net, work: net.train(work / "logs", curve=work / "missing" / "curve.csv"), OSError),
])
def test_bad_arguments_raise_before_anything_is_learned(work, call, error):
    net = velmar.Network.load(work / "start.bpn")
    with pytest.raises(error):
        call(net, work)
    net.save(work / "python.bpn")
    assert (work / "python.bpn").read_bytes() == (work / "start.bpn").read_bytes()


@pytest.mark.parametrize("arguments, kept", [
    ({"curve": "logs/a.log"}, "logs/a.log"),
    ({"curve": "logs/new.log"}, None),
    ({"curve": "start.bpn", "checkpoint": "start.bpn"}, "start.bpn"),
    ({"curve": "best.bpn", "validate": "held", "best": "best.bpn"}, None),
    ({"validate": "held", "best": "logs/b.log"}, "logs/b.log"),
    ({"validate": "held", "best": "logs/new.log"}, None),
    ({"checkpoint": "logs/a.log"}, "logs/a.log"),
    ({"checkpoint": "held/held.log", "validate": "held"}, "held/held.log"),
    ({"validate": "held", "best": "same.bpn", "checkpoint": "same.bpn"}, None),
])
def test_files_that_are_not_the_runs_own_are_refused_untouched(work, arguments, kept):
    before = (work / kept).read_bytes() if kept else None
    net = velmar.Network.load(work / "start.bpn")
    with pytest.raises(ValueError):
        net.train(work / "logs", **{key: work / value for key, value in arguments.items()})
    if kept:
        assert (work / kept).read_bytes() == before
    for made in ("logs/new.log", "best.bpn", "same.bpn"):
        assert not (work / made).exists()


def test_malformed_lines_are_skipped_with_a_warning(work):
    with open(work / "logs" / "a.log", "a") as log:
        log.write("not a position\n")
    net = velmar.Network.load(work / "start.bpn")
    with pytest.warns(RuntimeWarning, match="a.log: 1 malformed line skipped"):
        rows = net.train(work / "logs")
    assert [row["samples"] for row in sorted(rows, key=lambda row: row["file"])] == [400, 300]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RuntimeWarning):
            net.test(work / "logs")


def test_a_file_in_game_order_is_warned_of_once(work):
    (work / "logs" / "b.log").unlink()
    (work / "logs" / "games.log").write_text((TEST_DATA / "games-ordered.log").read_text())
    net = velmar.Network.load(work / "start.bpn")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        net.train(work / "logs", passes=2)
    said = [str(w.message) for w in caught if issubclass(w.category, RuntimeWarning)]
    assert len(said) == 1 and "games.log: its lines look like consecutive positions of games" in said[0], said
    assert "velmar-gen mix" in said[0]


def test_a_network_without_the_inputs_of_a_position_is_refused(work):
    header = (" init_scale: 0.03 eta: 0.35 alpha: 0.3 scale_factor: 1 layers_num: 2"
              " layer1: size 100 bias 0 func 0 layer2: size 1 bias 0 func 0x\n")
    (work / "small.bpn").write_text(header)
    net = velmar.Network.load(work / "small.bpn")
    for call in (lambda: net.train(work / "logs"), lambda: net.test(work / "held")):
        with pytest.raises(ValueError, match="the network has 100 inputs; a position gives 262"):
            call()
    assert not (work / "bpn~").exists()


def test_max_score_leaves_out_what_velmar_train_leaves_out(work):
    lines = (work / "logs" / "a.log").read_text().splitlines(keepends=True)
    lines[10] = lines[10][:lines[10].index("[")] + "[5000]\n"
    (work / "logs" / "a.log").write_text("".join(lines))
    (work / "logs" / "b.log").unlink()
    target = work / "velmar.bpn"
    target.write_bytes((work / "start.bpn").read_bytes())
    done = run(VELMAR, "train", "logs", target, 1, 2, "--max-score", "3000", cwd=work)
    assert done.returncode == 0, done.stderr
    net = velmar.Network.load(work / "start.bpn")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        rows = net.train(work / "logs", passes=2, max_score=3000)
    net.save(work / "python.bpn")
    assert (work / "python.bpn").read_bytes() == target.read_bytes()
    beyond = sum(abs(float(line[line.index("[") + 1:line.index("]")])) > 3000 for line in lines)
    assert beyond > 1
    assert [r["samples"] for r in rows] == [len(lines) - beyond] * 2
    assert sum("%d positions beyond \u00b13000 left out" % beyond in str(w.message) for w in caught) == 2
    with pytest.raises(ValueError, match="max_score"):
        net.train(work / "logs", max_score=-1)


@pytest.mark.parametrize("arguments, said", [
    ({"max_score": -1.0}, "max_score takes a number of centipawns from 0 up, not `-1'"),
    ({"max_score": float("inf")}, "max_score takes a number of centipawns from 0 up, not `inf'"),
    ({"max_score": float("nan"), "best": "best.bpn"}, "max_score takes a number of centipawns from 0 up, not `nan'"),
    ({"max_score": -1.0, "curve": "logs/a.log"}, "max_score takes a number of centipawns from 0 up"),
    ({"best": "best.bpn"}, "best needs validate"),
    ({"validate": "nowhere"}, "cannot read the validation directory"),
    ({"validate": "held", "curve": "logs/a.log"}, "curve"),
])
def test_a_refused_run_leaves_an_existing_curve_as_it_was(work, arguments, said):
    # As velmar train does: the request is checked before anything is
    # opened, and the curve, opened last, is never emptied by a refusal.
    (work / "old.csv").write_text("kept\n")
    arguments = {"curve": "old.csv", **arguments}
    given = {key: work / value if isinstance(value, str) else value for key, value in arguments.items()}
    net = velmar.Network.load(work / "start.bpn")
    with pytest.raises(ValueError) as raised:
        net.train(work / "logs", **given)
    assert said in str(raised.value)
    assert (work / "old.csv").read_text() == "kept\n"
    assert not (work / "best.bpn").exists()


def test_a_network_the_validation_set_cannot_score_leaves_the_curve_alone(work):
    # A psq network reads .log files only; a validation directory of .bpnl
    # files is refused before the curve is opened, as by velmar train.
    assert run(VELMAR, "create", work / "psq.bpn", "--inputs", "psq").returncode == 0
    assert run(VELMAR, "convert", "held", cwd=work).returncode == 0
    (work / "held" / "held.log").unlink()
    (work / "old.csv").write_text("kept\n")
    net = velmar.Network.load(work / "psq.bpn")
    with pytest.raises(ValueError, match="has no .log file that can be read; a psq network cannot read its .bpnl"):
        net.train(work / "logs", validate=work / "held", curve=work / "old.csv")
    assert (work / "old.csv").read_text() == "kept\n"


def test_the_programs_warnings_of_a_setup_are_runtime_warnings(work):
    # The same words velmar train and test say on standard error.
    net = velmar.Network.load(work / "start.bpn")
    with pytest.warns(RuntimeWarning, match="validate .*logs is the training directory: its error tells nothing"):
        net.train(work / "logs", validate=work / "logs")
    (work / "nothing").mkdir()
    for call, doing in ((net.train, "train"), (net.test, "test")):
        with pytest.warns(RuntimeWarning, match="nothing/ holds no .bpnl or .log file: nothing to " + doing):
            call(work / "nothing")
    assert run(VELMAR, "convert", "logs", cwd=work).returncode == 0
    (work / "logs" / "c.log").write_text((work / "logs" / "b.log").read_text())
    with pytest.warns(RuntimeWarning, match=r"logs/: 1 \.log file is not used: the directory's \.bpnl files are"):
        net.test(work / "logs")
