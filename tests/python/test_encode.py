"""velmar.encode: the inputs of the .bpnl lines `velmar convert` writes, and
the scores of the lines."""
import math
import shutil
import threading

import numpy as np
import pytest
import velmar

from conftest import VELMAR, START, log_files, run


def converted(tmp_path):
    """The .bpnl lines velmar convert writes for every bundled log file, and
    the log lines, in the same order."""
    lines, samples = [], []
    for i, source in enumerate(log_files()):
        folder = tmp_path / str(i)
        folder.mkdir()
        shutil.copy(source, folder / source.name)
        assert run(VELMAR, "convert", folder).returncode == 0
        lines += source.read_text().splitlines()
        samples += (folder / source.name).with_suffix(".bpnl").read_text().splitlines()
    return lines, samples


def test_inputs_and_scores_are_the_converted_lines(tmp_path):
    lines, samples = converted(tmp_path)
    assert len(samples) == len(lines)  # every bundled line is a well-formed sample
    inputs, scores = velmar.encode(lines)
    assert inputs.dtype == np.uint8 and inputs.shape == (len(lines), 262)
    assert scores.dtype == np.float64 and scores.shape == (len(lines),)
    expected = np.array([[ord(c) - ord("0") for c in sample[:262]] for sample in samples], dtype=np.uint8)
    assert np.array_equal(inputs, expected)
    assert scores.tolist() == [float(sample[263:]) for sample in samples]


def test_a_line_without_a_score_has_nan_and_the_same_inputs():
    lines = [START + " [-17]", START, "4k3/8/8/8/8/8/8/K7 b k e3 0 1 [0.5]", "4k3/8/8/8/8/8/8/K7 b k e3"]
    inputs, scores = velmar.encode(lines)
    assert scores[0] == -17 and scores[2] == 0.5
    assert math.isnan(scores[1]) and math.isnan(scores[3])
    assert np.array_equal(inputs[0], inputs[1]) and np.array_equal(inputs[2], inputs[3])
    # The start position: a black rook first (1 100), White to move, every
    # castling right, no en-passant; the ending: Black to move, k, en-passant.
    assert inputs[0][:4].tolist() == [1, 1, 0, 0] and inputs[0][256:].tolist() == [1, 1, 1, 1, 1, 0]
    assert inputs[2][256:].tolist() == [0, 0, 0, 1, 0, 1]


def test_no_lines_give_empty_arrays():
    inputs, scores = velmar.encode([])
    assert inputs.shape == (0, 262) and scores.shape == (0,)


@pytest.mark.parametrize("lines, index", [([""], 0), ([START, "8/8/8 w"], 1), ([START, START, "  "], 2)])
def test_a_malformed_line_is_named_by_its_index(lines, index):
    with pytest.raises(ValueError, match=r"^line %d \(counted from 0\) is malformed" % index):
        velmar.encode(lines)


@pytest.mark.parametrize("lines", [None, START, [START, 1.5], [b"ok", None]])
def test_what_is_no_list_of_lines_raises_type_error(lines):
    with pytest.raises(TypeError):
        velmar.encode(lines)


def test_a_board_past_its_squares_keeps_the_inputs_of_its_fields():
    # The last run of empty squares goes 7 squares past h1: the inputs stop
    # at the board's end, and the fields after it still count.
    inputs, _ = velmar.encode([START, START.replace("RNBQKBNR w", "RNBQKBN8 w")])
    assert inputs[1][252:256].tolist() == [1, 1, 1, 1]
    assert np.array_equal(inputs[1][:252], inputs[0][:252]) and np.array_equal(inputs[1][256:], inputs[0][256:])


def test_other_python_threads_run_while_lines_are_encoded(real_lines):
    lines = real_lines * max(1, 100000 // len(real_lines))
    started = threading.Event()
    done = threading.Event()
    ticks = []

    def tick():
        while not done.is_set():
            ticks.append(1)
            started.set()
            done.wait(0.001)

    ticker = threading.Thread(target=tick)
    ticker.start()
    try:
        started.wait()
        before = len(ticks)
        velmar.encode(lines)
        during = len(ticks) - before
    finally:
        done.set()
        ticker.join()
    assert during > 5, f"{during} ticks while {len(lines)} lines were encoded"
