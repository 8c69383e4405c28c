// velmar's exponential against the C library's on as many inputs as asked,
// by hand (at least 10^9; tests/kernels/exp_test.cpp runs four million on
// every check). Every version's vectors and the plain scalar function are
// compared, bit for bit, on inputs drawn in turn uniformly over the range
// of finite results, over the network's sums, over the ranges of the
// separate path (magnitudes 512 to 1024, results near overflow and below
// the normal range) and over every bit pattern.
//
//   velmar_exp_long_run [COUNT [SEED]]     (COUNT defaults to 10^9)
//
// Meaningful only where the C library's exp is its variant with FMA (GNU
// libc on x86-64 with FMA and AVX2, or on 64-bit ARM); it says so and stops
// elsewhere.
#include "kernels/kernels.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

double (*volatile const libraryExp)(double) = ::exp;

std::uint64_t to_bits(double x) { return std::bit_cast<std::uint64_t>(x); }

}  // namespace

int main(int argc, char** argv) {
    const unsigned long long count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000000ull;
    const unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    // -0x1.78438d50328cp+5: 3bb1b36adc824183 with FMA, 3bb1b36adc824184 without.
    if (to_bits(libraryExp(std::bit_cast<double>(0xc0478438d50328c0ull))) != 0x3bb1b36adc824183ull) {
        std::printf("the C library's exp is not its variant with FMA here: nothing to compare\n");
        return 1;
    }
    const auto versions = available_kernels();
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> whole(-745.2, 709.8), network(-60.0, 60.0), large(512.0, 1024.0),
        high(700.0, 709.8), subnormal(-745.2, -700.0);
    constexpr std::size_t kBlock = 1 << 16;
    std::vector<double> x(kBlock), expected(kBlock), got(kBlock);
    unsigned long long done = 0, wrong = 0;
    const auto start = std::chrono::steady_clock::now();
    while (done < count) {
        for (std::size_t i = 0; i < kBlock; ++i) {
            switch (i % 8) {
                case 0: case 1: case 2: x[i] = whole(random); break;
                case 3: case 4: x[i] = network(random); break;
                case 5: x[i] = random() % 2 ? large(random) : -large(random); break;
                case 6: x[i] = random() % 2 ? high(random) : subnormal(random); break;
                default: x[i] = std::bit_cast<double>(random());
            }
            expected[i] = libraryExp(x[i]);
        }
        for (const Kernels* k : versions) {
            k->exps(x.data(), got.data(), kBlock);
            for (std::size_t i = 0; i < kBlock; ++i)
                if (to_bits(got[i]) != to_bits(expected[i]) && ++wrong <= 20)
                    std::printf("%s: exp(%a) = %016llx, the C library's %016llx\n", k->name, x[i],
                                static_cast<unsigned long long>(to_bits(got[i])),
                                static_cast<unsigned long long>(to_bits(expected[i])));
        }
        for (std::size_t i = 0; i < kBlock; ++i)
            if (to_bits(plain_kernels().exp(x[i])) != to_bits(expected[i]) && ++wrong <= 20)
                std::printf("plain scalar: exp(%a) differs\n", x[i]);
        done += kBlock;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%llu inputs (seed %llu), %zu vector versions and the scalar function: %llu differences, %.0f s\n",
                done, seed, versions.size(), wrong, seconds);
    return wrong == 0 ? 0 : 1;
}
