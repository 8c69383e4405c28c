// Arbitrary bytes as a network file. What must always hold: the reader
// either refuses the file with a NetworkFileError, or loads a network that
// works: it runs a forward pass, and writing it and reading it back gives
// the same topology and values (a second round trip writes the same text).
// A file never makes the reader allocate beyond its bound on the values a
// network may declare.
#include "files/network_file.h"
#include "net/network.h"
#include "net/network_shape.h"

#include "fuzz_support.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using fuzz_support::require;

namespace {

// A directory of this process's own, in memory where the system has one.
const std::string& scratch() {
    static const std::string directory = [] {
        const std::filesystem::path base =
            std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        const auto path = base / ("velmar-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path.string();
    }();
    return directory;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Networks beyond this many values are only loaded: writing them out for
// the round trip would take long and fill the scratch directory.
constexpr unsigned long long kLargestRoundTrip = 1ull << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = scratch() + "/input.bpn";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::unique_ptr<BPN> net;
    try {
        net = read_network(file, 1);
    } catch (const NetworkFileError&) {
        return 0;
    }
    require(net->layers_num >= 2);
    unsigned long long values = 0;
    for (const bpnLayer& layer : net->layers) {
        require(layer.size >= 1);
        values += static_cast<unsigned long long>(layer.size) * layer.inputs + layer.biases.size();
    }
    require(values <= kMaxNetworkValues + net->layers[0].size);
    if (values > kLargestRoundTrip) return 0;
    net->Run();

    const std::string first = scratch() + "/first.bpn";
    const std::string second = scratch() + "/second.bpn";
    require(write_network(*net, first.c_str()));
    auto back = read_network(first, 1);
    require(back->layers_num == net->layers_num);
    require(back->encoding == net->encoding);
    for (unsigned i = 0; i < net->layers_num; ++i) {
        require(back->layers[i].size == net->layers[i].size);
        require(back->layers[i].bias == net->layers[i].bias);
        require(back->layers[i].func == net->layers[i].func);
    }
    require(write_network(*back, second.c_str()));
    require(readAll(first) == readAll(second));
    return 0;
}
