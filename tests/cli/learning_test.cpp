// Training must learn: from a fixed starting network, passes over real
// positions bring the mean error on them well below that of a network that
// always answers 0.
#include "files/network_file.h"
#include "net/network.h"
#include "net/net_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

using namespace testing_support;

// The default network with weights from a fixed generator, so the run does
// not depend on the clock that seeds fresh networks.
void writeFixedStart(const std::string& path) {
    BPN net(1);
    net_fixtures::giveFixedWeights(net);
    ASSERT_TRUE(write_network(net, path.c_str()));
}

double totalMeanError(const RunResult& result) {
    const std::string key = "Total mean error: ";
    const auto at = result.out.find(key);
    if (at == std::string::npos) return NAN;
    return std::atof(result.out.c_str() + at + key.size());
}

TEST(Learning, PassesOverRealPositionsLowerTheirError) {
    ScratchDir work;
    std::filesystem::create_directory(work / "logs");
    std::filesystem::copy_file(testData("positions.log"), work / "logs/real.log");
    writeFixedStart(work / "net.bpn");

    double alwaysZero = 0;
    const auto lines = splitLines(readFile(work / "logs/real.log"));
    for (const auto& line : lines) {
        const double score = std::atof(line.c_str() + line.find('[') + 1);
        alwaysZero += std::fabs(std::trunc(score));
    }
    alwaysZero /= static_cast<double>(lines.size());

    const double before = totalMeanError(runVelmar({"test", "logs", "net.bpn"}, work.path().string()));
    ASSERT_EQ(runVelmar({"train", "logs", "net.bpn", "1", "10"}, work.path().string()).status, 0);
    const double after = totalMeanError(runVelmar({"test", "logs", "net.bpn"}, work.path().string()));
    EXPECT_LT(after, before);
    EXPECT_LT(after, 0.9 * alwaysZero) << "before " << before << ", always 0 gives " << alwaysZero;
}

}  // namespace
