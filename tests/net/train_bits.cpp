// Trains the default network from fixed weights over a log file and prints
// the bits of everything it learned: every weight and bias in hexadecimal,
// and the error sum of a test over the same file. What velmar computes, to
// the last bit, where its files keep 6 digits.
//
//   train_bits LOGFILE PASSES THREADS
//
// Its first line names the C library's exp as this process sees it: the
// bits of exp at an input where the library's variants with and without
// FMA differ, so that a caller can tell which variant ran.
#include "data/file_run.h"
#include "net/network.h"
#include "net/net_fixtures.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Called through a pointer the compiler cannot see through, so that the
// library computes it, not the compiler.
double (*volatile const libraryExp)(double) = ::exp;

unsigned long long bits(double x) { return std::bit_cast<std::uint64_t>(x); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: train_bits LOGFILE PASSES THREADS\n");
        return 2;
    }
    const int passes = std::atoi(argv[2]);
    const int threads = std::atoi(argv[3]);
    // -0x1.78438d50328cp+5: 3bb1b36adc824183 with FMA, 3bb1b36adc824184 without.
    std::printf("C library exp: %016llx\n", bits(libraryExp(std::bit_cast<double>(0xc0478438d50328c0ull))));

    BPN net(threads);
    net_fixtures::giveFixedWeights(net);
    for (int p = 0; p < passes; ++p)
        if (!train_over_file(net, argv[1], LineKind::Log)) {
            std::fprintf(stderr, "train_bits: the pass over %s failed\n", argv[1]);
            return 1;
        }
    std::int64_t lines = 0;
    const double error = test_over_file(net, argv[1], LineKind::Log, lines);
    std::printf("test error sum over %lld lines: %016llx\n", static_cast<long long>(lines), bits(error));
    for (unsigned i = 1; i < net.layers_num; ++i)
        for (unsigned j = 0; j < net.layers[i].size; ++j) {
            std::printf("layer %u unit %u:", i, j);
            for (unsigned k = 0; k < net.layers[i].inputs; ++k) std::printf(" %016llx", bits(net.layers[i].weights[j][k]));
            std::printf(" bias %016llx\n", bits(net.layers[i].biases[j]));
        }
    return 0;
}
