// velmar.Network: loading, creating and saving a network, its properties,
// and scoring positions.
#include "network_bindings.h"

#include "errors.h"
#include "line_list.h"

#include "data/position_encoding.h"
#include "data/position_scores.h"
#include "files/network_file.h"
#include "net/network.h"
#include "net/network_shape.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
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
    // The file is opened here only to learn whether it can be, and closed again; read_network
    // later opens it by its path.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // errno is copied at once, before another library call can overwrite it.
        const int err = errno;
        raise_os_error(err, std::strerror(err), path);
    }
    struct stat status {};
    // Opening a directory read-only succeeds, so it has to be recognised by its mode. If fstat
    // itself fails, the path passes as no directory and the reader meets whatever is wrong.
    const bool directory = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
    ::close(fd);
    if (directory) raise_os_error(EISDIR, std::strerror(EISDIR), path);
}

// Checks the path with the interpreter's lock held, since that step raises Python errors, and
// reads the file without it. The lock is back before the PyNetwork is made.
std::unique_ptr<PyNetwork> load(const std::filesystem::path& file) {
    const std::string path = file.string();
    checkOpens(path);
    std::unique_ptr<BPN> net;
    {
        // Bounded by its own block, so the lock is taken back at the brace, and also when
        // read_network throws, before pybind11 turns the exception into a Python one.
        const py::gil_scoped_release released;
        net = read_network(path, scoring_threads(), WhenMissing::Refuse);
    }
    return std::make_unique<PyNetwork>(std::move(net));
}

// The default network but for the keywords given. What is wrong with them
// raises ValueError naming the keyword.
std::unique_ptr<PyNetwork> create(std::optional<std::vector<unsigned>> layers, std::optional<std::vector<bool>> biases,
                                  std::optional<std::vector<std::string>> functions, std::optional<double> eta,
                                  std::optional<double> alpha, std::optional<double> scaleFactor,
                                  std::optional<double> initScale, std::optional<std::uint32_t> seed,
                                  const std::string& inputs) {
    // The encoding is settled first because it supplies the whole default shape, which the other
    // keywords then overwrite field by field.
    const std::optional<InputEncoding> encoding = encoding_by_name(inputs);
    if (!encoding) throw py::value_error("inputs: '" + inputs + "' is none of " + encoding_names());
    NetworkShape shape = NetworkShape::forEncoding(*encoding);
    // New layer sizes bring defaults of the matching length: [262, 128, 1] gets three biases and
    // three functions, not as many as the default network has. Biases and functions given by
    // keyword must therefore be applied after this, or they would be overwritten.
    if (layers) {
        shape.sizes = *layers;
        shape.biases = NetworkShape::defaultBiases(layers->size());
        shape.functions = NetworkShape::defaultFunctions(layers->size());
    }
    if (biases) shape.biases = *biases;
    if (functions) {
        // Emptied first, since push_back would otherwise add the given names after the defaults.
        shape.functions.clear();
        for (const std::string& name : *functions) {
            const std::optional<outFunction> func = function_by_name(name);
            if (!func) throw py::value_error("functions: '" + name + "' is none of logistic, bipolar and linear");
            shape.functions.push_back(*func);
        }
    }
    if (eta) shape.eta = *eta;
    if (alpha) shape.alpha = *alpha;
    if (scaleFactor) shape.scaleFactor = *scaleFactor;
    if (initScale) shape.initScale = *initScale;
    // Nothing above compares the lengths of the lists or checks the rates, so this has to run on
    // the finished shape, before a network is built from it.
    if (const auto problem = shape_problem(shape)) throw py::value_error(problem->field + ": " + problem->message);
    // Released until the function returns: by now the arguments are plain C++ values, so building
    // the network touches no Python object.
    const py::gil_scoped_release released;
    return std::make_unique<PyNetwork>(
        std::make_unique<BPN>(shape, scoring_threads(), seed));
}

// A setter of a rate: the file holds it, so it must be finite, and eta and
// alpha must lie where a training run takes them.
void setRate(PyNetwork& self, double BPN::*rate, const char* name, double value) {
    // Applies to whichever rate is set; the range checks below add to it for eta and alpha.
    if (!std::isfinite(value)) throw py::value_error(std::string(name) + " must be finite");
    const std::string field = name;
    std::optional<ShapeProblem> problem;
    if (field == "eta") problem = eta_problem(value);
    if (field == "alpha") problem = alpha_problem(value);
    if (problem) throw py::value_error(problem->field + ": " + problem->message);
    // Goes through working(), so the value cannot change in the middle of another thread's run,
    // and setting a rate from on_pass raises RuntimeError.
    self.working([&](PyNetwork& locked) {
        locked.net().*rate = value;
        return 0;
    });
}

// Uses reading(), so on_pass may save the network between passes. The outcome is carried out in
// locals and raised only once the interpreter's lock is held again.
void save(PyNetwork& self, const std::filesystem::path& file) {
    const std::string path = file.string();
    std::string whyNot;
    int err = 0;
    const bool saved = self.reading([&](PyNetwork& locked) {
        // Cleared so that an error number left by some earlier call is not taken for the cause of
        // a refusal.
        errno = 0;
        const bool ok = write_network(locked.net(), path, &whyNot);
        // Taken inside the work, because giving back the network and taking the interpreter's
        // lock, both done before reading() returns, may change errno.
        err = errno;
        return ok;
    });
    if (saved) return;
    // A refusal of the values themselves (one not finite) sets no error number.
    if (err != 0) raise_os_error(err, whyNot);
    // Reached with err still 0, so the values were refused and no system call is to blame.
    throw py::value_error(whyNot);
}

// Gives six significant digits at most, so 0.02 reads "0.02" and 1234567 reads "1.23457e+06". The
// longest results, such as "-1.23457e-308", fit the buffer easily.
std::string formatG(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Builds the whole text within one reading(), so that the sizes and rates belong to the same
// moment. A psq network starts "<velmar.Network 774-32-1 inputs=psq eta=0.02"; the inputs part is
// left out for the default encoding.
std::string describe(PyNetwork& self) {
    return self.reading([](PyNetwork& locked) {
        const BPN& net = locked.net();
        std::string text = "<velmar.Network ";
        for (unsigned i = 0; i < net.layers_num; ++i) {
            if (i > 0) text += '-';
            text += std::to_string(net.layers[i].size);
        }
        if (net.encoding != kDefaultEncoding) {
            text += " inputs=";
            text += encoding_name(net.encoding);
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
    // The values go into a C++ vector first because reading() usually runs without the
    // interpreter's lock; the Python tuple is made only after it has returned.
    const std::vector<Value> values = self.reading([of](PyNetwork& locked) {
        std::vector<Value> result;
        for (const bpnLayer& layer : locked.net().layers) result.push_back(of(layer));
        return result;
    });
    py::tuple tuple(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) tuple[i] = py::cast(values[i]);
    return tuple;
}

// Lines scored per call of score_lines, and the size of its result buffer: 5000 lines go as 2048,
// 2048 and 904.
constexpr std::size_t kScoreBatch = 2048;

// Copies the lines and allocates the array while the interpreter's lock is held, then scores
// without it. Inside the work only C++ memory is touched: the copied lines, the batch buffer and
// the array's data through a raw pointer. No other Python code has the array yet, so filling it
// unlocked disturbs nobody.
py::array_t<double> score(PyNetwork& self, py::iterable lines) {
    const LineList list(lines);
    py::array_t<double> scores(static_cast<py::ssize_t>(list.size()));
    double* out = scores.mutable_data();
    // What goes wrong inside the work is noted in these two and raised after it. The largest
    // size_t cannot be the index of a line, so it stands for none malformed.
    std::string wrongInputs;
    std::size_t malformed = std::numeric_limits<std::size_t>::max();
    self.working([&](PyNetwork& locked) {
        // May replace the network by a copy for another thread count, which is why this is
        // working() and not reading(); a call from on_pass is refused for the same reason. The
        // reference has to be fetched anew in each run of work.
        BPN& net = locked.forThreads(scoring_threads());
        // A position gives its encoding's inputs; a network with another
        // input layer would score what its inputs happen to hold.
        if (!(wrongInputs = position_inputs_problem(net)).empty()) return;
        // A batch at a time, as velmar-score scores, so that the results
        // stay in the cache while they are copied out.
        std::vector<PositionScore> results(kScoreBatch);
        for (std::size_t first = 0; first < list.size(); first += kScoreBatch) {
            // The last batch takes what is left; an empty list never enters the loop and gives an
            // empty array.
            const std::size_t count = std::min(kScoreBatch, list.size() - first);
            score_lines(net, list.data() + first, count, results.data());
            for (std::size_t i = 0; i < count; ++i) {
                if (results[i].kind == PositionScore::Kind::Malformed) {
                    malformed = first + i;
                    return;
                }
                out[first + i] = results[i].output;
            }
        }
    });
    if (!wrongInputs.empty()) throw py::value_error(wrongInputs);
    if (malformed != std::numeric_limits<std::size_t>::max()) throw py::value_error(malformed_line_message(malformed));
    return scores;
}

}  // namespace

// Returns the class object so that further methods can be added to it by another binding function.
py::class_<PyNetwork> bind_network(py::module_& module) {
    py::class_<PyNetwork> network(module, "Network", R"doc(A back-propagation network that scores chess positions.

Networks are made by Network.load(path) (a network file) or
Network.create(...) (a new network with fresh random weights), and
written by save(path). The network works on every core this process may
use; the interpreter's lock is released while it does.)doc");

    network.def_static("load", &load, py::arg("path"), R"doc(Reads a network file.

Raises FileNotFoundError when the file does not exist (and another OSError
when it cannot be opened for another reason), and NetworkFileError (a
ValueError) when it is malformed, with the message the programs print.)doc");

    // A keyword left out arrives as None and becomes an empty optional, which is how create tells
    // it from one given with the default's value.
    network.def_static("create", &create, py::kw_only(), py::arg("layers") = py::none(),
                       py::arg("biases") = py::none(), py::arg("functions") = py::none(), py::arg("eta") = py::none(),
                       py::arg("alpha") = py::none(), py::arg("scale_factor") = py::none(),
                       py::arg("init_scale") = py::none(), py::arg("seed") = py::none(),
                       py::arg("inputs") = "262",
                       R"doc(A new network with fresh random weights, as `velmar create` makes it.

Without keywords it is the default network: 262-66-256-1 units, a bias on
every layer but the input layer, bipolar sigmoids, and the default eta,
alpha, scale factor and init scale. Each keyword changes one field, as the
option of `velmar create` of the same name does:

  inputs       how a position is encoded: "262" (the default) or "psq", one
               input per piece kind and square (774 inputs), which learns far
               better; "psq" gives 774-32-1, eta 0.02 and scale_factor 2000
               unless the keywords say otherwise
  layers       units per layer, the input layer first, e.g. [262, 128, 32, 1];
               the input layer has the encoding's inputs (262, or 774 for psq)
  biases       one bool per layer (False for the input layer); without it a
               bias on every layer but the input layer
  functions    one name per layer: "logistic", "bipolar" or "linear";
               without it bipolar sigmoids throughout
  eta, alpha   the learning rate and the momentum factor
  scale_factor the factor the output layer's activations are multiplied by
  init_scale   the weights are drawn from [-init_scale, init_scale)
  seed         a whole number from 0 to 4294967295: the same seed draws the
               same weights; without it they are drawn after seeding with
               the current second

Raises ValueError naming the keyword when a value is wrong (an input layer
that is not the encoding's inputs, a list whose length is not the number of
layers, a rate that is not finite, an unknown function or encoding).)doc");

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

Each line is encoded as the network's own inputs ask (network.inputs).
Raises ValueError for a malformed line (an empty one too), naming its index
counted from 0, and for a network whose input layer is not the inputs of a
position; TypeError when lines is not a list of lines.)doc");

    // Naming the value type lets the lambda convert to the plain function pointer perLayer takes;
    // with the type left to deduction the call would not compile.
    network.def_property_readonly(
        "layer_sizes", [](PyNetwork& self) { return perLayer<unsigned>(self, [](const bpnLayer& l) { return l.size; }); },
        "The number of units of every layer, the input layer first (a tuple).");
    network.def_property_readonly(
        "biases", [](PyNetwork& self) { return perLayer<bool>(self, [](const bpnLayer& l) { return l.bias; }); },
        "Whether each layer's units have a bias (a tuple of bool; never the input layer).");
    // Passes the stored code on as a number rather than a name, so a code outside the three known
    // ones can still be shown.
    network.def_property_readonly(
        "functions",
        [](PyNetwork& self) { return perLayer<int>(self, [](const bpnLayer& l) { return static_cast<int>(l.func); }); },
        "The activation code of each layer (a tuple of int): 0 linear, 1 logistic\n"
        "sigmoid, 2 bipolar sigmoid; any other code acts as linear.");
    // Getter and setter differ inside a callback: reading eta from on_pass works, setting it
    // raises RuntimeError. From another Python thread both wait until the network is free.
    network.def_property(
        "eta", [](PyNetwork& self) { return self.reading([](PyNetwork& n) { return n.net().eta; }); },
        [](PyNetwork& self, double value) { setRate(self, &BPN::eta, "eta", value); },
        "The learning rate; settable (a number above 0), and written into the file by save().");
    network.def_property(
        "alpha", [](PyNetwork& self) { return self.reading([](PyNetwork& n) { return n.net().alpha; }); },
        [](PyNetwork& self, double value) { setRate(self, &BPN::alpha, "alpha", value); },
        "The momentum factor: the share of a weight's last change added to its next one;\n"
        "settable (from 0 up to, not including, 1), and written into the file by save().");
    network.def_property_readonly(
        "scale_factor", [](PyNetwork& self) { return self.reading([](PyNetwork& n) { return n.net().scale_factor; }); },
        "The factor the output layer's activations are multiplied by (the scores' scale).");
    network.def_property_readonly(
        "inputs", [](PyNetwork& self) { return self.reading([](PyNetwork& n) { return std::string(encoding_name(n.net().encoding)); }); },
        "How a position is encoded into the input layer: \"262\" or \"psq\" (kept in the file).");
    network.def("__repr__", &describe);
    return network;
}
