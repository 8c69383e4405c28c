"""Fixtures of the module's tests: the built programs, the bundled data, and
networks made by the programs themselves.

The build passes VELMAR_BINARY, VELMAR_SCORE_BINARY and VELMAR_DATA (the
repository's data/ folder) and VELMAR_TEST_DATA (tests/data/), and puts the
built module on PYTHONPATH."""
import os
import pathlib
import subprocess

import pytest

VELMAR = os.environ["VELMAR_BINARY"]
VELMAR_SCORE = os.environ["VELMAR_SCORE_BINARY"]
DATA = pathlib.Path(os.environ["VELMAR_DATA"])
TEST_DATA = pathlib.Path(os.environ["VELMAR_TEST_DATA"])

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"


def run(*args, cwd=None, stdin=None):
    """Runs a program and returns its CompletedProcess, text out and err."""
    return subprocess.run([str(a) for a in args], cwd=cwd, input=stdin, capture_output=True, text=True)


def log_files():
    """Every bundled log file of real positions."""
    return sorted(DATA.glob("*/*.log")) + [TEST_DATA / "positions.log"]


@pytest.fixture(scope="session")
def real_lines():
    """The lines of every bundled log file: some thousands of real positions."""
    lines = []
    for path in log_files():
        lines += path.read_text().splitlines()
    return lines


@pytest.fixture(scope="session")
def trained_network(tmp_path_factory):
    """A network file made by `velmar create` and trained by `velmar train`
    for one pass over a few hundred positions, so that its weights are not
    all near their small starting values."""
    work = tmp_path_factory.mktemp("trained")
    logs = work / "logs"
    logs.mkdir()
    lines = (TEST_DATA / "positions.log").read_text().splitlines(keepends=True)
    (logs / "positions.log").write_text("".join(lines))
    net = work / "net.bpn"
    assert run(VELMAR, "create", net).returncode == 0
    trained = run(VELMAR, "train", logs, net, 1, 1, cwd=work)
    assert trained.returncode == 0, trained.stderr
    return net
