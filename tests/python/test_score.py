"""Network.score: the very numbers velmar-score prints, and Python
exceptions, never a crash, for whatever it is given."""
import re
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest
import velmar

from conftest import VELMAR_SCORE, START, log_files, run


def printed_scores(network, files):
    """The scores velmar-score prints for the lines of the files, as text."""
    printed = run(VELMAR_SCORE, network, *files)
    assert printed.returncode == 0, printed.stderr
    return [line.split("\t")[0] for line in printed.stdout.splitlines()]


def as_printed(scores):
    return ["%g" % s for s in scores]


def test_scores_are_what_velmar_score_prints(trained_network, real_lines):
    scores = velmar.Network.load(trained_network).score(real_lines)
    assert scores.dtype == np.float64 and scores.shape == (len(real_lines),)
    assert as_printed(scores) == printed_scores(trained_network, log_files())
    # The trained network tells positions apart: the comparison is not of one number.
    assert len(set(as_printed(scores))) > len(real_lines) / 2


def test_positions_without_a_score_and_any_line_form_score_alike(trained_network, real_lines, tmp_path):
    lines = real_lines[:500]
    bare = [re.sub(r"\s*\[.*$", "", line) for line in lines]
    path = tmp_path / "bare.txt"
    path.write_text("\n".join(bare) + "\n")
    net = velmar.Network.load(trained_network)
    expected = net.score(lines)
    assert as_printed(expected) == printed_scores(trained_network, [path])
    for form in (bare, [line + "\n" for line in lines], [line.encode() for line in lines], tuple(lines),
                 (line for line in lines)):
        assert net.score(form).tobytes() == expected.tobytes()


def test_no_lines_give_an_empty_array(trained_network):
    scores = velmar.Network.load(trained_network).score([])
    assert scores.shape == (0,) and scores.dtype == np.float64


@pytest.mark.parametrize("lines, index", [
    ([""], 0),
    ([START, START, "rnbqkbnr/pppppppp/8"], 2),
    ([START, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", START], 1),
    ([START, "\n"], 1),
])
def test_a_malformed_line_is_named_by_its_index(trained_network, lines, index):
    with pytest.raises(ValueError, match=r"^line %d \(counted from 0\) is malformed" % index):
        velmar.Network.load(trained_network).score(lines)


@pytest.mark.parametrize("lines, error", [
    (None, TypeError), (3, TypeError), (START, TypeError), (START.encode(), TypeError), ([START, 7], TypeError),
    ([None], TypeError), ([[START]], TypeError), ({"a": 1}.values(), TypeError),
    # A str that cannot be UTF-8.
    ([START, "\ud800"], UnicodeEncodeError),
    # What a generator raises reaches the caller as it is.
    ((line if line else 1 / 0 for line in [START, ""]), ZeroDivisionError),
])
def test_what_is_no_list_of_lines_raises(trained_network, lines, error):
    with pytest.raises(error):
        velmar.Network.load(trained_network).score(lines)


@pytest.mark.parametrize("inputs", [261, 263, 1])
def test_a_network_that_takes_no_position_raises_value_error(tmp_path, inputs):
    path = tmp_path / "shape.bpn"
    path.write_text(" init_scale: 0.03 eta: 0.35 alpha: 0.3 scale_factor: 10 layers_num: 2"
                    f" layer1: size {inputs} bias 0 func 0 layer2: size 1 bias 1 func 2x")
    with pytest.raises(ValueError, match=f"the network has {inputs} inputs; a position gives 262"):
        velmar.Network.load(path).score([START])


def test_python_threads_may_share_a_network(trained_network, real_lines):
    net = velmar.Network.load(trained_network)
    expected = net.score(real_lines).tobytes()
    with ThreadPoolExecutor(4) as pool:
        results = list(pool.map(lambda _: net.score(real_lines).tobytes(), range(8)))
    assert results == [expected] * 8
