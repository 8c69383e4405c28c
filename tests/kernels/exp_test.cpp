// velmar's exponential gives, for every double, the bits of the C library's
// exp on an x86-64 processor with fused multiply-adds, whichever version
// computes it: proved on every machine against a fixture made on such a
// machine, and where the C library here is that variant, against it on
// millions of inputs more.
#include "kernels/kernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

struct Entry {
    double input;
    std::uint64_t result;  // the C library's bits
};

// The C library's exp, called through a pointer the compiler cannot see
// through: on a constant input it would otherwise compute the value itself.
double (*volatile const libraryExp)(double) = ::exp;

std::uint64_t to_bits(double x) { return std::bit_cast<std::uint64_t>(x); }

std::string hex(std::uint64_t bits) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

std::string describe(double x) {
    char text[48];
    std::snprintf(text, sizeof text, "%a", x);
    return std::string(text) + " (" + hex(to_bits(x)) + ")";
}

// tests/kernels/exp_fixture.bin: pairs of little-endian words, the input's
// bits and the result's (made by make_exp_fixture.cpp).
const std::vector<Entry>& fixture() {
    static const std::vector<Entry> entries = [] {
        std::ifstream in(std::string(VELMAR_TEST_SOURCE) + "/kernels/exp_fixture.bin", std::ios::binary);
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
        std::vector<Entry> read;
        for (std::size_t at = 0; at + 16 <= bytes.size(); at += 16) {
            std::uint64_t words[2] = {0, 0};
            for (int w = 0; w < 2; ++w)
                for (int b = 7; b >= 0; --b) words[w] = words[w] << 8 | bytes[at + 8 * w + b];
            read.push_back({std::bit_cast<double>(words[0]), words[1]});
        }
        return read;
    }();
    return entries;
}

TEST(ExpFixture, HoldsTheWholeRange) {
    const auto& entries = fixture();
    ASSERT_EQ(entries.size(), 131072u);
    std::size_t nans = 0, infinities = 0, zeros = 0, subnormal = 0, separate = 0;
    for (const Entry& e : entries) {
        const double y = std::bit_cast<double>(e.result);
        nans += std::isnan(e.input);
        infinities += std::isinf(y);
        zeros += y == 0;
        subnormal += std::fpclassify(y) == FP_SUBNORMAL;
        separate += std::fabs(e.input) >= 512 && std::fabs(e.input) < 1024;
    }
    EXPECT_GE(nans, 10u);
    EXPECT_GE(infinities, 100u);
    EXPECT_GE(zeros, 100u);
    EXPECT_GE(subnormal, 2000u);
    EXPECT_GE(separate, 5000u);
}

class ExpVersions : public ::testing::TestWithParam<const Kernels*> {};

TEST_P(ExpVersions, OneAtATimeGivesTheFixturesBits) {
    const Kernels& k = *GetParam();
    std::size_t wrong = 0;
    for (const Entry& e : fixture()) {
        const std::uint64_t got = to_bits(k.exp(e.input));
        if (got != e.result && ++wrong <= 10)
            ADD_FAILURE() << k.name << ": exp(" << describe(e.input) << ") = " << hex(got) << " instead of "
                          << hex(e.result);
    }
    EXPECT_EQ(wrong, 0u) << k.name;
}

// In place and into another array, in runs of every length up to 19 and
// from every offset, so that every lane of a vector meets every kind of
// input and the last lanes of a run are computed apart.
TEST_P(ExpVersions, VectorsGiveTheFixturesBits) {
    const Kernels& k = *GetParam();
    const auto& entries = fixture();
    std::vector<double> inputs, expected;
    for (const Entry& e : entries) {
        inputs.push_back(e.input);
        expected.push_back(std::bit_cast<double>(e.result));
    }
    for (const bool inPlace : {false, true}) {
        std::vector<double> out(inputs.size(), 0.0);
        out.push_back(7.0);
        std::vector<double> work = inputs;
        std::size_t at = 0;
        for (std::size_t run = 0; at < inputs.size(); ++run) {
            const std::size_t n = std::min<std::size_t>(run % 20, inputs.size() - at);
            if (inPlace)
                k.exps(work.data() + at, work.data() + at, n);
            else
                k.exps(inputs.data() + at, out.data() + at, n);
            at += n;
        }
        const std::vector<double>& got = inPlace ? work : out;
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < inputs.size(); ++i)
            if (to_bits(got[i]) != to_bits(expected[i]) && ++wrong <= 10)
                ADD_FAILURE() << k.name << (inPlace ? " in place" : "") << ": exp(" << describe(inputs[i])
                              << ") = " << hex(to_bits(got[i])) << " instead of " << hex(to_bits(expected[i]));
        EXPECT_EQ(wrong, 0u) << k.name << (inPlace ? " in place" : "");
        if (!inPlace) {
            EXPECT_EQ(out.back(), 7.0) << k.name << ": wrote past the last value";
        }
    }
}

// Random inputs, every version's vectors against the plain scalar function.
TEST_P(ExpVersions, VectorsGiveThePlainBits) {
    const Kernels& k = *GetParam();
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> whole(-760.0, 720.0), network(-60.0, 60.0);
    std::vector<double> x(1 << 16), y(x.size());
    for (int round = 0; round < 16; ++round) {
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = i % 3 == 0 ? whole(random) : i % 3 == 1 ? network(random) : std::bit_cast<double>(random());
        k.exps(x.data(), y.data(), x.size());
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double expected = plain_kernels().exp(x[i]);
            if (to_bits(y[i]) != to_bits(expected) && ++wrong <= 10)
                ADD_FAILURE() << k.name << ": exp(" << describe(x[i]) << ") = " << hex(to_bits(y[i]))
                              << " instead of " << hex(to_bits(expected));
        }
        ASSERT_EQ(wrong, 0u) << k.name;
    }
}

// Runs of every length up to 19 into another array: the last values of a
// run, which fill no whole vector, take their own path in every version,
// and nothing past a run is written.
TEST_P(ExpVersions, RunsOfEveryLengthGiveThePlainBitsAndWriteNothingPast) {
    const Kernels& k = *GetParam();
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> network(-60.0, 60.0);
    for (std::size_t n = 0; n < 20; ++n) {
        std::vector<double> x(n);
        for (double& v : x) v = network(random);
        if (n > 2) x[n - 1] = 800.0;  // a last lane the scalar function takes
        std::vector<double> y(n + 1, 7.0);
        k.exps(x.data(), y.data(), n);
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(to_bits(y[i]), to_bits(plain_kernels().exp(x[i]))) << k.name << ": " << n << " values, exp("
                                                                        << describe(x[i]) << ")";
        EXPECT_EQ(y[n], 7.0) << k.name << ": " << n << " values: wrote past the last";
    }
}

// The sigmoids, one value at a time in the test as the activations define
// them, on sums of every size and the special values, in runs of every
// length up to 19.
TEST_P(ExpVersions, SigmoidsGiveTheBitsOfOneValueAtATime) {
    const Kernels& k = *GetParam();
    std::mt19937_64 random(9);
    std::uniform_real_distribution<double> sums(-40.0, 40.0), huge(-800.0, 800.0);
    std::vector<double> x(4096);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = i % 4 < 2 ? sums(random) : i % 4 == 2 ? huge(random) : std::bit_cast<double>(random());
    const double special[] = {0.0, -0.0, INFINITY, -INFINITY, NAN, -NAN, std::bit_cast<double>(0x7ff4000000000123ull),
                              1e-320, -1e-320, 354.5, -354.5, 372.75, -372.75, 709.8, -709.8};
    for (std::size_t i = 0; i < std::size(special); ++i) x[17 * i] = special[i];
    for (const bool bipolar : {false, true}) {
        std::vector<double> got = x;
        for (std::size_t at = 0, run = 0; at < got.size(); ++run) {
            const std::size_t n = std::min<std::size_t>(run % 20, got.size() - at);
            (bipolar ? k.bipolar : k.logistic)(got.data() + at, n);
            at += n;
        }
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double expected = bipolar ? 2.0 / (plain_kernels().exp(-2.0 * x[i]) + 1.0) - 1.0
                                            : 1.0 / (plain_kernels().exp(-x[i]) + 1.0);
            if (to_bits(got[i]) != to_bits(expected) && ++wrong <= 10)
                ADD_FAILURE() << k.name << (bipolar ? " bipolar(" : " logistic(") << describe(x[i]) << ") = "
                              << hex(to_bits(got[i])) << " instead of " << hex(to_bits(expected));
        }
        EXPECT_EQ(wrong, 0u) << k.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, ExpVersions, ::testing::ValuesIn(available_kernels()),
                         [](const ::testing::TestParamInfo<const Kernels*>& info) { return info.param->name; });

// Where the C library's exp gives the fixture's bits, it is the variant
// velmar's reproduces: compare them on four million inputs more, uniform
// over the range of finite results, over the network's sums and over every
// bit pattern.
TEST(Exp, GivesTheCLibrarysBitsWhereItIsItsFmaVariant) {
    for (const Entry& e : fixture())
        if (to_bits(libraryExp(e.input)) != e.result)
            GTEST_SKIP() << "the C library's exp here is not its variant with FMA (exp(" << describe(e.input)
                         << ") = " << hex(to_bits(libraryExp(e.input))) << ", not " << hex(e.result) << ")";
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> whole(-745.2, 709.8), network(-60.0, 60.0);
    std::vector<double> x(1 << 16), y(x.size());
    std::size_t wrong = 0;
    for (int round = 0; round < 64; ++round) {
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = i % 4 < 2 ? whole(random) : i % 4 == 2 ? network(random) : std::bit_cast<double>(random());
        best_kernels().exps(x.data(), y.data(), x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            if (to_bits(y[i]) != to_bits(libraryExp(x[i])) && ++wrong <= 10)
                ADD_FAILURE() << "exp(" << describe(x[i]) << ") = " << hex(to_bits(y[i])) << ", the C library's "
                              << hex(to_bits(libraryExp(x[i])));
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(Exp, VelmarExpIsTheBestVersions) {
    for (const double x : {0.0, -0.0, 1.0, -1.0, 0.37, -0.74, 709.0, -709.0, -745.0, 1e-300})
        EXPECT_EQ(to_bits(velmar_exp(x)), to_bits(best_kernels().exp(x))) << describe(x);
    EXPECT_EQ(velmar_exp(0.0), 1.0);
    EXPECT_EQ(velmar_exp(1.0), std::bit_cast<double>(0x4005bf0a8b145769ull));  // e, correctly rounded
    EXPECT_EQ(velmar_exp(-INFINITY), 0.0);
    EXPECT_EQ(velmar_exp(INFINITY), INFINITY);
    EXPECT_EQ(to_bits(velmar_exp(-1000.0)), 0u);  // never -0
}

}  // namespace
