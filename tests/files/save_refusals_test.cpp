// A network with a value that is not finite is never written: its file could
// not be read back. The save is refused with a message naming the file, and
// the old file stays as it was.
#include "files/network_file.h"
#include "net/net_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

namespace {

using namespace testing_support;

// Each entry of a table damages one value of a fresh network and gives the words the refusal must
// contain. The first test crosses the table with NaN and both infinities over an existing file,
// and the second checks that a directory with no file in it stays empty. The third runs the same
// table with a huge finite value, to show that size alone is no ground for refusal. The entries
// index layers and units that exist only in a 3-4-2 network, so the tests all build that shape.
struct Case {
    const char* what;
    std::function<void(BPN&, double)> spoil;
    const char* message;  // what the message says after the file's name
};

// The code indexes from 0 and the messages count from 1: layers[1].weights[2][0] is reported as
// weight 1 of unit 3 in layer 2.
const Case kCases[] = {
    {"a weight of the output layer", [](BPN& net, double v) { net.layers[2].weights[0][1] = v; },
     "weight 2 of unit 1 in layer 3 is not finite"},
    {"a weight of a hidden layer", [](BPN& net, double v) { net.layers[1].weights[2][0] = v; },
     "weight 1 of unit 3 in layer 2 is not finite"},
    {"the last weight of a unit", [](BPN& net, double v) { net.layers[1].weights[3][2] = v; },
     "weight 3 of unit 4 in layer 2 is not finite"},
    {"a bias", [](BPN& net, double v) { net.layers[1].biases[1] = v; }, "bias of unit 2 in layer 2 is not finite"},
    {"eta", [](BPN& net, double v) { net.eta = v; }, "the hyper-parameter eta is not finite"},
    {"alpha", [](BPN& net, double v) { net.alpha = v; }, "the hyper-parameter alpha is not finite"},
    {"the scale factor", [](BPN& net, double v) { net.scale_factor = v; },
     "the hyper-parameter scale_factor is not finite"},
    {"init_scale", [](BPN& net, double v) { net.init_scale = v; },
     "the hyper-parameter init_scale is not finite"},
};

const double kNotFinite[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};

// The empty braces become a default-constructed directory_iterator, which is the end iterator.
// Every entry counts, so a leftover temporary raises the result.
std::size_t entries(const std::filesystem::path& dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(SaveRefusals, ANonFiniteValueLeavesTheOldFileAndNamesTheFile) {
    ScratchDir dir;
    const std::string target = dir / "net.bpn";
    auto net = net_fixtures::makeNetwork({3, 4, 2}, true, Sigmoid2);
    ASSERT_TRUE(write_network(*net, target.c_str()));
    const std::string original = readFile(target);
    for (const Case& c : kCases)
        for (double bad : kNotFinite) {
            // A fresh network for each pair keeps one bad value at a time; otherwise an earlier
            // one could be the one named in the message.
            auto spoilt = net_fixtures::makeNetwork({3, 4, 2}, true, Sigmoid2);
            c.spoil(*spoilt, bad);
            std::string why;
            EXPECT_FALSE(write_network(*spoilt, target.c_str(), &why)) << c.what << " " << bad;
            // rfind with position 0 can match only at the start, so this tests that the message
            // begins with the target's path.
            EXPECT_EQ(why.rfind(target + ": ", 0), 0u) << c.what << " " << bad << ": " << why;
            EXPECT_NE(why.find(c.message), std::string::npos) << c.what << " " << bad << ": " << why;
            EXPECT_EQ(readFile(target), original) << c.what << " " << bad;
            EXPECT_EQ(entries(dir.path()), 1u) << c.what << " " << bad << ": a temporary is left";
        }
}

TEST(SaveRefusals, ANonFiniteValueCreatesNoNewFile) {
    ScratchDir dir;
    const std::string target = dir / "new.bpn";
    for (const Case& c : kCases) {
        auto spoilt = net_fixtures::makeNetwork({3, 4, 2}, true, Sigmoid2);
        c.spoil(*spoilt, std::numeric_limits<double>::infinity());
        std::string why;
        EXPECT_FALSE(write_network(*spoilt, target.c_str(), &why)) << c.what;
        EXPECT_EQ(why.rfind(target + ": ", 0), 0u) << c.what << ": " << why;
        EXPECT_EQ(entries(dir.path()), 0u) << c.what;
    }
}

TEST(SaveRefusals, TheLargestFiniteValuesAreWrittenAndReadBack) {
    // The refusal is for values the reader cannot take, not for large ones.
    ScratchDir dir;
    const std::string target = dir / "net.bpn";
    auto net = net_fixtures::makeNetwork({3, 4, 2}, true, Sigmoid2);
    const double largest = std::numeric_limits<double>::max();
    // This loop also sets layers[2].weights[0][1], so the largest value has to be stored after it
    // or it would be overwritten.
    for (const Case& c : kCases) c.spoil(*net, -1e300);
    net->layers[2].weights[0][1] = largest;
    std::string why;
    ASSERT_TRUE(write_network(*net, target.c_str(), &why)) << why;
    auto loaded = read_network(target, 1);
    EXPECT_EQ(loaded->eta, -1e300);
    EXPECT_EQ(loaded->scale_factor, -1e300);
    // Only finiteness is asked of the largest double: a decimal text rounded upwards, such as
    // 1.8e308, would read back as infinity.
    EXPECT_TRUE(std::isfinite(loaded->layers[2].weights[0][1]));
    EXPECT_EQ(loaded->layers[1].biases[1], -1e300);
}

}  // namespace
