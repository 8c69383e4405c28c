"""Networks of one-hot piece-square inputs from Python: created with
inputs="psq", kept in their file, and scoring, testing and encoding exactly
as the programs do."""
import numpy as np
import pytest
import velmar

from conftest import VELMAR, VELMAR_SCORE, START, TEST_DATA, run


@pytest.fixture(scope="module")
def psq_network(tmp_path_factory):
    """A psq network made by `velmar create` and trained one pass by `velmar
    train` over the test positions, which lie in logs/ beside their .bpnl."""
    work = tmp_path_factory.mktemp("psq")
    logs = work / "logs"
    logs.mkdir()
    (logs / "positions.log").write_text((TEST_DATA / "positions.log").read_text())
    assert run(VELMAR, "convert", logs).returncode == 0
    net = work / "net.bpn"
    assert run(VELMAR, "create", net, "--inputs", "psq", "--seed", "3").returncode == 0
    trained = run(VELMAR, "train", logs, net, 2, 1, cwd=work)
    assert trained.returncode == 0, trained.stderr
    return net


def test_create_names_the_encoding_in_the_file(tmp_path):
    net = velmar.Network.create(inputs="psq", seed=4)
    assert net.inputs == "psq" and net.layer_sizes == (774, 32, 1)
    assert net.eta == 0.02 and net.scale_factor == 2000
    assert "inputs=psq" in repr(net)
    net.save(tmp_path / "py.bpn")
    assert run(VELMAR, "create", tmp_path / "cli.bpn", "--inputs", "psq", "--seed", "4").returncode == 0
    assert (tmp_path / "py.bpn").read_bytes() == (tmp_path / "cli.bpn").read_bytes()
    assert velmar.Network.load(tmp_path / "py.bpn").inputs == "psq"
    assert velmar.Network.create().inputs == "262"


@pytest.mark.parametrize("keywords, message", [
    (dict(inputs="chess"), "inputs: 'chess' is none of 262 or psq"),
    (dict(inputs="psq", layers=[262, 8, 1]), "layers: the input layer has 262 units; a psq position gives 774 inputs"),
])
def test_a_wrong_encoding_or_input_layer_is_named(keywords, message):
    with pytest.raises(ValueError, match="^" + message.replace("(", r"\(") + "$"):
        velmar.Network.create(**keywords)


def test_scores_and_tests_are_the_programs(psq_network):
    net = velmar.Network.load(psq_network)
    lines = (TEST_DATA / "positions.log").read_text().splitlines()
    printed = run(VELMAR_SCORE, psq_network, TEST_DATA / "positions.log")
    assert printed.returncode == 0, printed.stderr
    assert ["%g" % s for s in net.score(lines)] == [line.split("\t")[0] for line in printed.stdout.splitlines()]
    logs = psq_network.parent / "logs"
    tested = run(VELMAR, "test", logs, psq_network)
    assert "Mean error over positions.log: %g\n" % net.test(logs)["total"] in tested.stdout


def test_encode_gives_the_one_hot_inputs():
    inputs, scores = velmar.encode([START + " [35]", START], inputs="psq")
    assert inputs.shape == (2, 774) and inputs.dtype == np.uint8
    kinds = "PNBRQKpnbrqk"
    board = "rnbqkbnr" "pppppppp" + "." * 32 + "PPPPPPPP" "RNBQKBNR"
    expected = np.zeros(774, dtype=np.uint8)
    for square, piece in enumerate(board):
        if piece != ".":
            expected[kinds.index(piece) * 64 + square] = 1
    expected[768:774] = [1, 1, 1, 1, 1, 0]
    assert (inputs[0] == expected).all() and (inputs[1] == expected).all()
    assert scores[0] == 35 and np.isnan(scores[1])
    assert velmar.encode([START])[0].shape == (1, 262)
    with pytest.raises(ValueError, match="inputs: 'x' is none of 262 or psq"):
        velmar.encode([START], inputs="x")
