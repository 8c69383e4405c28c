"""Loading, creating and saving networks: the files the programs write, and
the errors the programs report, as Python exceptions."""
import os

import pytest
import velmar

from conftest import VELMAR, VELMAR_SCORE, START, run

HEAD = " init_scale: 0.03 eta: 0.35 alpha: 0.3 scale_factor: 29744 layers_num: "


def test_load_then_save_gives_the_file_byte_for_byte(trained_network, tmp_path):
    net = velmar.Network.load(trained_network)
    copy = tmp_path / "copy.bpn"
    net.save(copy)
    assert copy.read_bytes() == trained_network.read_bytes()


def test_a_created_network_is_the_default_one_and_reads_back_as_saved(tmp_path):
    net = velmar.Network.create()
    assert net.layer_sizes == (262, 66, 256, 1)
    assert net.biases == (False, True, True, True)
    assert net.functions == (2, 2, 2, 2)
    made_by_velmar = tmp_path / "velmar.bpn"
    assert run(VELMAR, "create", made_by_velmar).returncode == 0
    path = tmp_path / "python.bpn"
    net.save(str(path))
    # Fresh weights differ; the header line, with every hyper-parameter, does not.
    assert path.read_text().split("\n")[0] == made_by_velmar.read_text().split("\n")[0]
    again = tmp_path / "again.bpn"
    velmar.Network.load(path).save(again)
    assert again.read_bytes() == path.read_bytes()


def test_properties_are_the_files(tmp_path):
    path = tmp_path / "small.bpn"
    path.write_text(" init_scale: 0.5 eta: 0.125 alpha: 0.75 scale_factor: 10 layers_num: 3"
                    " layer1: size 4 bias 0 func 2 layer2: size 3 bias 1 func 1 layer3: size 1 bias 0 func 7x")
    net = velmar.Network.load(path)
    assert (net.layer_sizes, net.biases, net.functions) == ((4, 3, 1), (False, True, False), (2, 1, 7))
    assert (net.eta, net.alpha, net.scale_factor) == (0.125, 0.75, 10.0)
    assert repr(net) == "<velmar.Network 4-3-1 eta=0.125 alpha=0.75 scale_factor=10>"
    with pytest.raises(AttributeError):
        net.scale_factor = 1


@pytest.mark.parametrize("text", [
    "",
    " init_scale: 0.03 eta: fast",
    HEAD + "1 layer1: size 2 bias 0 func 0i\n1 \n1 \n",
    HEAD + "2 layer1: size 0 bias 0 func 0 layer2: size 1 bias 1 func 1i\n",
    HEAD + "2 layer1: size 2 bias 0 func 0 layer2: size 1 bias 1 func 1i\n1 \n1 \n0.5 abc 1e-05 \n",
    HEAD + "2 layer1: size 2 bias 0 func 0 layer2: size 1 bias 1 func 1i\n1 \n1 \n0.5 0.25 ",
    HEAD + "2 layer1: size 4000000000 bias 0 func 0 layer2: size 4000000000 bias 1 func 1i\n",
])
def test_a_malformed_file_raises_what_the_programs_print(tmp_path, text):
    path = tmp_path / "bad.bpn"
    path.write_text(text)
    printed = run(VELMAR_SCORE, path, stdin=START + "\n")
    assert printed.returncode == 1
    with pytest.raises(velmar.NetworkFileError) as raised:
        velmar.Network.load(path)
    assert isinstance(raised.value, ValueError)
    assert "velmar-score: " + str(raised.value) + "\n" == printed.stderr


def test_files_that_cannot_be_read_raise_os_errors(tmp_path):
    with pytest.raises(FileNotFoundError) as missing:
        velmar.Network.load(tmp_path / "missing.bpn")
    assert missing.value.filename == str(tmp_path / "missing.bpn")
    with pytest.raises(IsADirectoryError):
        velmar.Network.load(tmp_path)
    with pytest.raises(TypeError):
        velmar.Network.load(42)


def test_a_failed_save_raises_and_leaves_nothing(tmp_path):
    net = velmar.Network.create()
    with pytest.raises(FileNotFoundError):
        net.save(tmp_path / "no such folder" / "net.bpn")
    (tmp_path / "folder").mkdir()
    with pytest.raises(OSError) as raised:
        net.save(tmp_path / "folder")  # a directory is no file to replace
    assert str(tmp_path / "folder") in str(raised.value)
    assert os.listdir(tmp_path) == ["folder"]  # no temporary left beside it


def test_a_network_cannot_be_made_by_calling_the_class():
    with pytest.raises(TypeError):
        velmar.Network()


def test_help_reads_well():
    text = velmar.__doc__ + velmar.Network.__doc__
    for member in (velmar.encode, velmar.Network.load, velmar.Network.create, velmar.Network.save,
                   velmar.Network.score):
        assert member.__doc__ and len(member.__doc__) > 80, member
    for name in ("layer_sizes", "eta", "alpha", "scale_factor", "biases", "functions"):
        assert getattr(velmar.Network, name).__doc__, name
    assert "Network.load" in text and "velmar-score" in text


def test_create_takes_the_options_of_velmar_create_and_draws_the_same_weights(tmp_path):
    keywords = dict(layers=[262, 16, 4, 1], biases=[False, True, False, True],
                    functions=["bipolar", "logistic", "linear", "bipolar"],
                    eta=0.1, alpha=0.5, scale_factor=1000, init_scale=0.25, seed=7)
    net = velmar.Network.create(**keywords)
    assert net.layer_sizes == (262, 16, 4, 1)
    assert net.biases == (False, True, False, True)
    assert net.functions == (2, 1, 0, 2)
    assert (net.eta, net.alpha, net.scale_factor) == (0.1, 0.5, 1000.0)
    python_file = tmp_path / "python.bpn"
    net.save(python_file)
    made_by_velmar = tmp_path / "velmar.bpn"
    assert run(VELMAR, "create", made_by_velmar, "--layers", "262,16,4,1", "--biases", "0,1,0,1",
               "--functions", "bipolar,logistic,linear,bipolar", "--eta", "0.1", "--alpha", "0.5",
               "--scale-factor", "1000", "--init-scale", "0.25", "--seed", "7").returncode == 0
    assert python_file.read_bytes() == made_by_velmar.read_bytes()
    again = tmp_path / "again.bpn"
    velmar.Network.create(**keywords).save(again)
    assert again.read_bytes() == python_file.read_bytes()
    other = tmp_path / "other.bpn"
    velmar.Network.create(**dict(keywords, seed=8)).save(other)
    assert other.read_bytes() != python_file.read_bytes()


@pytest.mark.parametrize("keywords, message", [
    (dict(layers=[100, 1]), "layers: the input layer has 100 units; a position gives 262 inputs"),
    (dict(layers=[262, 0, 1]), "layers: layer 2 has no units"),
    (dict(biases=[False, True]), "biases: 2 given for 4 layers"),
    (dict(biases=[True, True, True, True]), "biases: the input layer has no bias (its flag must be 0)"),
    (dict(functions=["bipolar", "tanh", "linear", "linear"]),
     "functions: 'tanh' is none of logistic, bipolar and linear"),
    (dict(layers=[262, 1], functions=["linear"]), "functions: 1 given for 2 layers"),
    (dict(eta=float("nan")), "eta: not a finite number"),
    (dict(init_scale=float("inf")), "init_scale: not a finite number"),
    (dict(eta=0), "eta: the learning rate must be above 0, not 0"),
    (dict(eta=-0.5), "eta: the learning rate must be above 0, not -0.5"),
    (dict(alpha=1), "alpha: the momentum factor must be from 0 up to, not including, 1, not 1"),
    (dict(alpha=-0.25), "alpha: the momentum factor must be from 0 up to, not including, 1, not -0.25"),
])
def test_create_names_the_keyword_at_fault(keywords, message):
    with pytest.raises(ValueError) as raised:
        velmar.Network.create(**keywords)
    assert str(raised.value) == message


def test_create_takes_keywords_only():
    with pytest.raises(TypeError):
        velmar.Network.create([262, 1])
    with pytest.raises(TypeError):
        velmar.Network.create(seed=-1)


def test_eta_and_alpha_are_set_and_saved(tmp_path):
    net = velmar.Network.create(seed=1)
    net.eta = 0.05
    net.alpha = 0
    assert (net.eta, net.alpha) == (0.05, 0.0)
    path = tmp_path / "net.bpn"
    net.save(path)
    assert path.read_text().startswith(" init_scale: 0.03 eta: 0.05 alpha: 0 scale_factor: 29744 ")
    for name, value in (("eta", float("inf")), ("eta", 0.0), ("eta", -1.0), ("alpha", 1.0), ("alpha", -0.5)):
        with pytest.raises(ValueError):
            setattr(net, name, value)
    assert (net.eta, net.alpha) == (0.05, 0.0)
