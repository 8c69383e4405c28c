// velmar.Network: loading, creating and saving a network, its properties,
// and scoring positions.
#include "network_bindings.h"

#include "errors.h"
#include "line_list.h"

#include "data/position_scores.h"
#include "net/network.h"

#include <pybind11/numpy.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace py = pybind11;

namespace {

// Opening errors as Python tells them (FileNotFoundError, PermissionError,
// IsADirectoryError); what is wrong inside the file is for the reader to say.
void checkOpens(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        raise_os_error(err, std::strerror(err), path);
    }
    struct stat status {};
    const bool directory = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
    ::close(fd);
    if (directory) raise_os_error(EISDIR, std::strerror(EISDIR), path);
}

std::unique_ptr<PyNetwork> load(const std::filesystem::path& file) {
    const std::string path = file.string();
    checkOpens(path);
    std::unique_ptr<BPN> net;
    {
        const py::gil_scoped_release released;
        net = std::make_unique<BPN>(path.c_str(), static_cast<int>(scoring_threads()) - 1, BPN::WhenMissing::Refuse);
    }
    return std::make_unique<PyNetwork>(std::move(net));
}

std::unique_ptr<PyNetwork> create() {
    const py::gil_scoped_release released;
    return std::make_unique<PyNetwork>(std::make_unique<BPN>(static_cast<int>(scoring_threads()) - 1));
}

void save(PyNetwork& self, const std::filesystem::path& file) {
    const std::string path = file.string();
    std::string whyNot;
    int err = 0;
    const bool saved = self.reading([&](PyNetwork& locked) {
        errno = 0;
        const bool ok = locked.net().SaveToFile(path.c_str(), &whyNot);
        err = errno;
        return ok;
    });
    if (saved) return;
    // A refusal of the values themselves (one not finite) sets no error number.
    if (err != 0) raise_os_error(err, whyNot);
    throw py::value_error(whyNot);
}

std::string formatG(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string describe(PyNetwork& self) {
    return self.reading([](PyNetwork& locked) {
        const BPN& net = locked.net();
        std::string text = "<velmar.Network ";
        for (unsigned i = 0; i < net.layers_num; ++i) {
            if (i > 0) text += '-';
            text += std::to_string(net.layers[i].size);
        }
        text += " eta=";
        text += formatG(net.eta);
        text += " alpha=";
        text += formatG(net.alpha);
        text += " scale_factor=";
        text += formatG(net.scale_factor);
        return text + ">";
    });
}

// A tuple of one value per layer.
template <class Value>
py::tuple perLayer(PyNetwork& self, Value (*of)(const bpnLayer&)) {
    const std::vector<Value> values = self.reading([of](PyNetwork& locked) {
        std::vector<Value> result;
        for (const bpnLayer& layer : locked.net().layers) result.push_back(of(layer));
        return result;
    });
    py::tuple tuple(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) tuple[i] = py::cast(values[i]);
    return tuple;
}

constexpr std::size_t kScoreBatch = 2048;

py::array_t<double> score(PyNetwork& self, py::iterable lines) {
    const LineList list(lines);
    py::array_t<double> scores(static_cast<py::ssize_t>(list.size()));
    double* out = scores.mutable_data();
    std::optional<unsigned> wrongInputs;
    std::size_t malformed = std::numeric_limits<std::size_t>::max();
    self.working([&](PyNetwork& locked) {
        BPN& net = locked.forThreads(scoring_threads());
        // A position gives 262 inputs; a network with another input layer
        // would score what its inputs happen to hold.
        if (net.layers[0].size != kInputCount) {
            wrongInputs = net.layers[0].size;
            return;
        }
        // A batch at a time, as velmar-score scores, so that the results
        // stay in the cache while they are copied out.
        std::vector<PositionScore> results(kScoreBatch);
        for (std::size_t first = 0; first < list.size(); first += kScoreBatch) {
            const std::size_t count = std::min(kScoreBatch, list.size() - first);
            ScorePositions(net, list.data() + first, count, results.data());
            for (std::size_t i = 0; i < count; ++i) {
                if (results[i].kind == PositionScore::Kind::Malformed) {
                    malformed = first + i;
                    return;
                }
                out[first + i] = results[i].output;
            }
        }
    });
    if (wrongInputs)
        throw py::value_error("the network has " + std::to_string(*wrongInputs) + " inputs; a position gives " +
                              std::to_string(kInputCount));
    if (malformed != std::numeric_limits<std::size_t>::max()) throw py::value_error(malformed_line_message(malformed));
    return scores;
}

}  // namespace

py::class_<PyNetwork> bind_network(py::module_& module) {
    py::class_<PyNetwork> network(module, "Network", R"doc(A back-propagation network that scores chess positions.

Networks are made by Network.load(path) (a network file) or
Network.create() (the default network with fresh random weights), and
written by save(path). The network works on every core this process may
use; the interpreter's lock is released while it does.)doc");

    network.def_static("load", &load, py::arg("path"), R"doc(Reads a network file.

Raises FileNotFoundError when the file does not exist (and another OSError
when it cannot be opened for another reason), and NetworkFileError (a
ValueError) when it is malformed, with the message the programs print.)doc");

    network.def_static("create", &create, R"doc(The default network (262-66-256-1 units, bipolar sigmoids, the default
eta, alpha and scale factor) with fresh random weights, as `velmar create`
makes it. The weights are drawn after seeding with the current second.)doc");

    network.def("save", &save, py::arg("path"), R"doc(Writes the network file as the programs write it, atomically: the file
appears whole or keeps what it held.

Raises OSError when the file cannot be written and ValueError when a weight
or hyper-parameter is not finite; the file is then untouched.)doc");

    network.def("score", &score, py::arg("lines"), R"doc(Scores positions: one float64 per line, the exact values whose %g text
velmar-score prints (centipawns from White's side).

lines is a list (or other iterable) of str or bytes, each a position as in
the logs ("board side castling en-passant ..."), with or without a
"[score]" after it; one "\n" at the end of a line is ignored. An empty list
gives an empty array.

Raises ValueError for a malformed line (an empty one too), naming its index
counted from 0, and for a network whose input layer is not the 262 inputs
of a position; TypeError when lines is not a list of lines.)doc");

    network.def_property_readonly(
        "layer_sizes", [](PyNetwork& self) { return perLayer<unsigned>(self, [](const bpnLayer& l) { return l.size; }); },
        "The number of units of every layer, the input layer first (a tuple).");
    network.def_property_readonly(
        "biases", [](PyNetwork& self) { return perLayer<bool>(self, [](const bpnLayer& l) { return l.bias; }); },
        "Whether each layer's units have a bias (a tuple of bool; never the input layer).");
    network.def_property_readonly(
        "functions",
        [](PyNetwork& self) { return perLayer<int>(self, [](const bpnLayer& l) { return static_cast<int>(l.func); }); },
        "The activation code of each layer (a tuple of int): 0 linear, 1 logistic\n"
        "sigmoid, 2 bipolar sigmoid; any other code acts as linear.");
    network.def_property_readonly(
        "eta", [](PyNetwork& self) { return self.reading([](PyNetwork& n) { return n.net().eta; }); },
        "The learning rate.");
    network.def_property_readonly(
        "alpha", [](PyNetwork& self) { return self.reading([](PyNetwork& n) { return n.net().alpha; }); },
        "The momentum factor: the share of a weight's last change added to its next one.");
    network.def_property_readonly(
        "scale_factor", [](PyNetwork& self) { return self.reading([](PyNetwork& n) { return n.net().scale_factor; }); },
        "The factor the output layer's activations are multiplied by (the scores' scale).");
    network.def("__repr__", &describe);
    return network;
}
