#include "files/network_file.h"

#include "files/atomic_file.h"
#include "net/network.h"
#include "net/network_shape.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <limits>
#include <utility>

namespace {

std::string describeValue(unsigned layer, unsigned unit, unsigned weight, bool isBias) {
    std::string where = isBias ? "bias" : "weight " + std::to_string(weight + 1);
    return where + " of unit " + std::to_string(unit + 1) + " in layer " + std::to_string(layer + 1);
}

// Reads the numbers of a network file in order, turning the first failure
// into a NetworkFileError that says what was expected. A header number that
// runs on into other characters is remembered: the character after it is
// taken as the space before the next key, as the grammar allows, but if the
// header then fails, the number is the likelier fault. So "eta: 0.3x5" is
// named as a wrong eta, shown as it stands, not as a wrong alpha, while a
// file that loads that way still loads.
class FileReader {
public:
    FileReader(std::istream& in, const std::string& path) : in_(in), path_(path) {}

    void key(const std::string& what) {
        read_key_word(in_);
        if (!in_) throw error("ends before " + what);
        start_ = in_.tellg();
    }
    double real(const std::string& what) {
        double value = 0;
        in_ >> value;
        check(what, "is not a number", "is not a number");
        return value;
    }
    // With closesHeader, the number may be followed at once by the
    // header's closing x or i.
    long long integer(const std::string& what, bool closesHeader = false) {
        long long value = 0;
        in_ >> value;
        check(what, "is not a number", "is not a whole number", closesHeader);
        return value;
    }
    // A weight or bias; its description is built only when it fails.
    double value(unsigned layer, unsigned unit, unsigned weight, bool isBias) {
        double number = 0;
        in_ >> number;
        if (in_.fail()) {
            const std::string what = describeValue(layer, unit, weight, isBias);
            if (in_.eof()) throw error("ends before " + what);
            throw error(what + " is not a number");
        }
        return number;
    }
    bool flag(const std::string& what) {
        bool value = false;
        in_ >> value;
        check(what, "is not 0 or 1", "is not 0 or 1");
        return value;
    }
    // The error of the file; while the header is read, a number that ran on
    // before it is named instead, and after it what the weights' errors are
    // read under.
    NetworkFileError error(const std::string& what) const {
        return NetworkFileError(path_ + ": " + (runOn_.empty() ? context_ + what : runOn_));
    }
    // The header is read whole: a number that ran on did no harm. What
    // follows fails under context (a prefix of its messages).
    void headerRead(std::string context) {
        runOn_.clear();
        context_ = std::move(context);
    }

private:
    // A number that did not convert (fault), or one that ran on into other
    // characters (runOnFault, with the text as it stands, kept for a later
    // failure of the header).
    void check(const std::string& what, const char* fault, const char* runOnFault, bool closesHeader = false) {
        if (in_.fail()) {
            if (in_.eof()) throw error("ends before " + what);
            throw error(what + " " + fault);
        }
        if (in_.eof()) return;  // the file ends with the number; peeking would fail the stream
        const int next = in_.peek();
        if (next == std::char_traits<char>::eof() || std::isspace(next) ||
            (closesHeader && (next == 'x' || next == 'i')) || !runOn_.empty())
            return;
        // The word from where the number began, up to the next white space.
        const auto after = in_.tellg();
        in_.seekg(start_);
        std::string word;
        in_ >> word;
        in_.seekg(after);
        runOn_ = what + " " + runOnFault + ": `" + word + "'";
    }
    std::istream& in_;
    const std::string& path_;
    std::istream::pos_type start_;  // where the text after the last key begins
    std::string runOn_;             // the first header number that ran on, as its error
    std::string context_;           // what the errors after the header are read under
};

// The header of a network file, read whole before anything is allocated:
// its layers and rates, and whether the weights are to be drawn.
struct FileHeader {
    NetworkShape layout;
    bool drawWeights = false;
};

// Reads the header, checking everything that would make the network
// unbuildable or bigger than the file can fill.
FileHeader readHeader(std::istream& in, FileReader& reader, std::uintmax_t fileSize) {
    FileHeader header;
    NetworkShape& layout = header.layout;
    layout.encoding = kDefaultEncoding;
    reader.key("init_scale");
    layout.initScale = reader.real("init_scale");
    reader.key("eta");
    layout.eta = reader.real("eta");
    reader.key("alpha");
    layout.alpha = reader.real("alpha");
    reader.key("scale_factor");
    layout.scaleFactor = reader.real("scale_factor");
    reader.key("layers_num");
    // A header of no layers closes here: "layers_num: 0i".
    const long long count = reader.integer("layers_num", true);
    if (count < 2)
        throw reader.error("declares " + std::to_string(count) +
                           " layers; a network needs at least an input and an output layer");
    if (static_cast<unsigned long long>(count) > kMaxNetworkValues)
        throw reader.error("declares " + std::to_string(count) + " layers, more than it can hold");

    layout.sizes.clear();
    layout.biases.clear();
    layout.functions.clear();
    unsigned long long valueCount = 0;
    unsigned long long storedCount = 0;
    for (long long i = 0; i < count; ++i) {
        const std::string layer = "layer " + std::to_string(i + 1);
        reader.key("the descriptor of " + layer);
        reader.key("the size of " + layer);
        const long long size = reader.integer("the size of " + layer);
        reader.key("the bias flag of " + layer);
        const bool bias = reader.flag("the bias flag of " + layer);
        reader.key("the function of " + layer);
        const long long func = reader.integer("the function of " + layer, i + 1 == count);
        if (size < 1 || size > std::numeric_limits<std::uint32_t>::max())
            throw reader.error(layer + " has size " + std::to_string(size) +
                               "; a layer needs from 1 to 4294967295 units");
        if (func < std::numeric_limits<std::int32_t>::min() || func > std::numeric_limits<std::uint32_t>::max())
            throw reader.error("the function code " + std::to_string(func) + " of " + layer + " is out of range");
        const bool hasBias = i > 0 && bias;
        const unsigned long long units = static_cast<unsigned long long>(size);
        const unsigned long long fanIn = i == 0 ? 1 : layout.sizes.back();
        valueCount += units * fanIn + (hasBias ? units : 0);
        if (fanIn > kMaxNetworkValues || valueCount > kMaxNetworkValues)
            throw reader.error("declares more than " + std::to_string(kMaxNetworkValues) +
                               " weights, more than a network may hold");
        // Rows are padded to whole cache lines: a layer of many units with
        // few inputs each takes up to eight times its weights in memory.
        storedCount += units * RowMatrix::strideFor(fanIn) + (hasBias ? units : 0);
        if (storedCount > kMaxNetworkValues)
            throw reader.error("declares layers whose weights take more than " + std::to_string(kMaxNetworkValues) +
                               " values in memory (each unit's row padded to whole cache lines), more than a "
                               "network may hold");
        layout.sizes.push_back(static_cast<unsigned>(size));
        layout.biases.push_back(hasBias);
        layout.functions.push_back(static_cast<outFunction>(static_cast<std::int32_t>(static_cast<std::uint32_t>(func))));
    }

    // A network of another encoding than the 262 code names it after the
    // last layer: "inputs: psq". No file without it can hold that word
    // there (its mark would be the i, and "nputs:" no weight), so files
    // that name none read exactly as before.
    in >> std::ws;
    bool encodingNamed = false;
    if (in.peek() == 'i') {
        const auto before = in.tellg();
        std::string word;
        in >> word;
        if (word == "inputs:") {
            std::string name;
            in >> name;
            if (name.empty()) throw reader.error("ends before the input encoding after inputs:");
            const std::optional<InputEncoding> named = encoding_by_name(name);
            if (!named)
                throw reader.error("the input encoding `" + name + "' is none of " + encoding_names());
            layout.encoding = *named;
            encodingNamed = true;
            in >> std::ws;
        } else {
            in.clear();
            in.seekg(before);
        }
    }
    if (encodingNamed && layout.sizes[0] != input_count(layout.encoding))
        throw reader.error("layer 1 has " + std::to_string(layout.sizes[0]) + " units; the input encoding " +
                           encoding_name(layout.encoding) + " gives " + std::to_string(input_count(layout.encoding)) +
                           " inputs");

    // The header closes with a mark, at once or after white space: x to
    // draw the weights, any other character (i as written) for weights
    // that follow. A file that ends instead forgot its mark.
    const std::string unclosed = "the header does not close with x (draw the weights) or i (the weights follow) "
                                 "after the " + std::string(encodingNamed ? "input encoding" : "function of layer " +
                                 std::to_string(count));
    const int closing = in.get();
    if (closing == std::char_traits<char>::eof()) throw reader.error(unclosed);
    header.drawWeights = closing == 'x';
    // Weights after a mark other than i load as the grammar says; if they
    // fail, the mark is the likelier fault and is named with them.
    const bool usualMark = header.drawWeights || closing == 'i';
    reader.headerRead(usualMark ? std::string()
                                : unclosed + " (`" + std::string(1, static_cast<char>(closing)) +
                                      "' read as: the weights follow): ");
    if (!header.drawWeights) {
        // Every value takes at least one character, so a file shorter than
        // its value count is truncated or lies about its sizes.
        const auto position = in.tellg();
        const std::uintmax_t consumed = position < 0 ? fileSize : static_cast<std::uintmax_t>(position);
        const std::uintmax_t left = fileSize >= consumed ? fileSize - consumed : 0;
        if (valueCount > left)
            throw reader.error("declares " + std::to_string(valueCount) + " weights but holds at most " +
                               std::to_string(left));
    }
    return header;
}

}  // namespace

std::string read_key_word(std::istream& in) {
    std::string word;
    if (in.get() == std::char_traits<char>::eof()) return word;
    for (int c = in.get(); c != std::char_traits<char>::eof() && c != ' '; c = in.get())
        word.push_back(static_cast<char>(c));
    return word;
}

std::unique_ptr<BPN> read_network(const std::string& path, unsigned threads, WhenMissing whenMissing,
                                  std::optional<std::uint32_t> seed) {
    std::ifstream in(path, std::ios::binary);
    if (!in && whenMissing == WhenMissing::Refuse)
        throw NetworkFileError(path + ": cannot be opened: " + std::strerror(errno));
    if (!in) return std::make_unique<BPN>(NetworkShape{}, threads, seed);
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        throw NetworkFileError(path + ": is a directory, not a network file");
    const auto size = std::filesystem::file_size(path, ignored);
    FileReader reader(in, path);
    const FileHeader header =
        readHeader(in, reader, ignored ? std::numeric_limits<std::uintmax_t>::max() : size);
    auto net = std::make_unique<BPN>(header.layout, threads, BPN::ZeroWeights{});
    if (header.drawWeights) {
        net->InitializeWeights(seed);
        return net;
    }
    for (unsigned i = 0; i < net->layers_num; ++i) {
        bpnLayer& layer = net->layers[i];
        for (unsigned j = 0; j < layer.size; ++j) {
            for (unsigned k = 0; k < layer.inputs; ++k)
                layer.weights[j][k] = reader.value(i, j, k, false);
            if (layer.bias) layer.biases[j] = reader.value(i, j, 0, true);
        }
    }
    net->MeasureFirstLayer();
    return net;
}

bool write_network(const BPN& net, const std::string& path, std::string* whyNot) {
    auto refuse = [whyNot](std::string message) {
        if (whyNot) *whyNot = std::move(message);
        return false;
    };
    try {
        const std::string& name = path;
        // Named by their keys in the file, which is where a user meets them.
        const std::pair<const char*, double> hyperParameters[] = {
            {"init_scale", net.init_scale},
            {"eta", net.eta},
            {"alpha", net.alpha},
            {"scale_factor", net.scale_factor}};
        for (const auto& [key, value] : hyperParameters)
            if (!std::isfinite(value)) return refuse(name + ": the hyper-parameter " + key + " is not finite");
        for (unsigned i = 0; i < net.layers_num; ++i) {
            const bpnLayer& layer = net.layers[i];
            for (unsigned j = 0; j < layer.size; ++j) {
                for (unsigned k = 0; k < layer.inputs; ++k)
                    if (!std::isfinite(layer.weights[j][k]))
                        return refuse(name + ": " + describeValue(i, j, k, false) + " is not finite");
                if (layer.bias && !std::isfinite(layer.biases[j]))
                    return refuse(name + ": " + describeValue(i, j, 0, true) + " is not finite");
            }
        }

        AtomicFile file(name);
        if (!file.open()) return refuse(file.error());
        std::FILE* out = file.stream();
        std::fprintf(out, " init_scale: %g eta: %g alpha: %g scale_factor: %g layers_num: %u", net.init_scale,
                     net.eta, net.alpha, net.scale_factor, net.layers_num);
        for (unsigned i = 0; i < net.layers_num; ++i)
            std::fprintf(out, " layer%u: size %u bias %d func %d", i + 1, net.layers[i].size, net.layers[i].bias ? 1 : 0,
                         static_cast<int>(net.layers[i].func));
        // The 262 code goes unnamed: files of it stay as they always were.
        if (net.encoding != kDefaultEncoding) std::fprintf(out, " inputs: %s ", encoding_name(net.encoding));
        std::fputs("i\n", out);
        for (const bpnLayer& layer : net.layers) {
            for (unsigned j = 0; j < layer.size; ++j) {
                for (unsigned k = 0; k < layer.inputs; ++k) std::fprintf(out, "%g ", layer.weights[j][k]);
                if (layer.bias) std::fprintf(out, "%g ", layer.biases[j]);
                std::fputc('\n', out);
            }
        }
        if (!file.commit()) return refuse(file.error());
        return true;
    } catch (const std::exception& e) {
        return refuse(path + ": " + e.what());
    }
}
