// Writes the exponential's fixture: inputs over the whole range of doubles
// with the bits of the C library's exp for each, as this machine's library
// computes them in its variant for processors with fused multiply-adds.
//
//   make_exp_fixture FILE
//
// The file holds pairs of 64-bit little-endian words, the input's bits and
// the result's bits. The program refuses to write it where the C library
// does not give the bits of that variant on a few inputs known to tell the
// variants apart. It asks itself, in a child run with the C library told to
// use its variant without FMA (GLIBC_TUNABLES), for inputs where that
// variant's bits differ, and puts some of those in too.
//
// Made once on the development machine (GNU libc 2.36, x86-64 with FMA and
// AVX2); kept in the repository as tests/kernels/exp_fixture.bin.
#include "kernels/kernels.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kEntries = 131072;
constexpr std::size_t kDiffering = 24000;  // inputs where the C library's two variants differ

// The C library's exp, called through a pointer the compiler cannot see
// through: on a constant input it would otherwise compute the value itself,
// correctly rounded, which is not always the library's.
double (*volatile const libraryExp)(double) = ::exp;

double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }
std::uint64_t to_bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Inputs whose exp has different bits in the C library's two variants:
// the input and the bits of the variant with FMA.
struct Telling {
    std::uint64_t input;
    std::uint64_t withFma;
};
const Telling kTelling[] = {
    {0xc0478438d50328c0, 0x3bb1b36adc824183},  // -0x1.78438d50328cp+5
    {0x408419f57f555072, 0x79f0119a2cba1981},  // 0x1.419f57f555072p+9
    {0xc07ad3fb88ec76dc, 0x193a70ff4af5c361},  // -0x1.ad3fb88ec76dcp+8
};

bool libraryUsesItsFmaVariant() {
    for (const Telling& t : kTelling)
        if (to_bits(libraryExp(from_bits(t.input))) != t.withFma) return false;
    return true;
}

// In the child: writes to standard output, one hexadecimal word a line, up
// to `wanted` inputs where this process's C library exp differs from
// velmar's (which gives the bits of the FMA variant).
int printDiffering(std::size_t wanted) {
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> whole(-745.2, 709.8), network(-60.0, 60.0);
    std::size_t found = 0;
    for (std::uint64_t tried = 0; found < wanted && tried < 400000000; ++tried) {
        const double x = tried % 4 == 0 ? whole(random) : network(random);
        if (to_bits(libraryExp(x)) != to_bits(velmar_exp(x))) {
            std::printf("%016llx\n", static_cast<unsigned long long>(to_bits(x)));
            ++found;
        }
    }
    return 0;
}

std::vector<double> differingInputs(const char* self) {
    const std::string command = std::string("GLIBC_TUNABLES=glibc.cpu.hwcaps=-FMA,-AVX2 '") + self +
                                "' --differing " + std::to_string(kDiffering);
    std::vector<double> inputs;
    FILE* child = ::popen(command.c_str(), "r");
    if (!child) return inputs;
    unsigned long long bits;
    while (std::fscanf(child, "%llx", &bits) == 1) inputs.push_back(from_bits(bits));
    ::pclose(child);
    return inputs;
}

// Every special value, every threshold of the algorithm and of the
// results with 64 neighbours on each side, both signs.
std::vector<double> specialInputs() {
    std::vector<double> inputs;
    const double inf = std::numeric_limits<double>::infinity();
    for (const std::uint64_t bits : {0x0000000000000000ull, 0x0000000000000001ull, 0x000fffffffffffffull,
                                     0x0010000000000000ull, 0x7fefffffffffffffull, 0x7ff0000000000000ull,
                                     0x7ff8000000000000ull, 0x7ff8000000000001ull, 0x7ffc0000deadbeefull,
                                     0x7fffffffffffffffull, 0x7ff0000000000001ull, 0x7ff4000000000000ull,
                                     0x7ff7ffffffffffffull, 0x3ff0000000000000ull})
        for (const std::uint64_t sign : {0ull, 0x8000000000000000ull}) inputs.push_back(from_bits(bits | sign));
    const double thresholds[] = {
        0x1p-54,                 // below it, 1 + x
        0x1p-53, 0x1p-1022, 1.0, 2.0,
        512.0,                   // from it on, the separate path
        1024.0,                  // from it on, certain overflow or underflow
        0x1.62e42fefa39efp+9,    // 709.78...: the last x with a finite exp
        0x1.62e42fefa39fp+9,
        -0x1.6232bdd7abcd2p+9,   // -708.39...: ln 2^-1022, the last x with a normal exp
        -0x1.74385446d71c3p+9,   // -744.44...: ln 2^-1074, the smallest subnormal
        -0x1.74910d52d3052p+9,   // -745.13...: ln 2^-1075, below it exp rounds to 0
        -0x1.6p+9,
        0x1.62e42fefa39efp-8,    // ln2/N: the reduction's step
        0x1.62e42fefa39efp-9,    // half of it
        inf, 0x1.fffffffffffffp+1023,
    };
    for (const double t : thresholds)
        for (const double s : {t, -t}) {
            double up = s, down = s;
            inputs.push_back(s);
            for (int i = 0; i < 64; ++i) {
                up = std::nextafter(up, inf);
                down = std::nextafter(down, -inf);
                inputs.push_back(up);
                inputs.push_back(down);
            }
        }
    // Every integer multiple of ln2/N in the range of the separate path and
    // near it: where the reduction meets a new table entry.
    for (int k = -138000; k <= 131200; k += 97) inputs.push_back(k * 0x1.62e42fefa39efp-8);
    return inputs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--differing") == 0) return printDiffering(std::strtoull(argv[2], nullptr, 10));
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_exp_fixture FILE\n");
        return 2;
    }
    if (!libraryUsesItsFmaVariant()) {
        std::fprintf(stderr, "make_exp_fixture: this C library's exp is not the variant with FMA here\n");
        return 1;
    }
    std::vector<double> inputs = specialInputs();
    const std::size_t special = inputs.size();
    const std::vector<double> differing = differingInputs(argv[0]);
    inputs.insert(inputs.end(), differing.begin(), differing.end());
    std::fprintf(stderr, "%zu special inputs, %zu where the variants differ\n", special, differing.size());

    // The rest at random: a quarter each uniform over the whole range of
    // finite results, over the network's sums (-60 to 60), over the ranges of
    // the separate path (magnitudes 512 to 1024, and the results near
    // overflow and below the normal range), and over every bit pattern,
    // with a few tiny magnitudes.
    std::mt19937_64 random(2024);
    std::uniform_real_distribution<double> whole(-745.2, 709.8), network(-60.0, 60.0), large(512.0, 1024.0),
        high(700.0, 709.8), subnormal(-745.2, -700.0), tinyExponent(-80.0, -40.0);
    for (std::size_t i = 0; inputs.size() < kEntries; ++i) {
        switch (i % 8) {
            case 0: case 1: inputs.push_back(whole(random)); break;
            case 2: case 3: inputs.push_back(network(random)); break;
            case 4: inputs.push_back(random() % 2 ? large(random) : -large(random)); break;
            case 5: inputs.push_back(random() % 2 ? high(random) : subnormal(random)); break;
            case 6: inputs.push_back(from_bits(random())); break;
            default: {
                const double tiny = std::exp2(tinyExponent(random));
                inputs.push_back(random() % 2 ? tiny : -tiny);
            }
        }
    }
    inputs.resize(kEntries);

    FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    for (const double x : inputs) {
        unsigned char bytes[16];
        const std::uint64_t words[2] = {to_bits(x), to_bits(libraryExp(x))};
        for (int w = 0; w < 2; ++w)
            for (int b = 0; b < 8; ++b) bytes[8 * w + b] = static_cast<unsigned char>(words[w] >> (8 * b));
        std::fwrite(bytes, 1, sizeof bytes, out);
    }
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(stderr, "%zu entries written to %s\n", inputs.size(), argv[1]);
    return 0;
}
