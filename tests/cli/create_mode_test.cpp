#include "net/network.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using testing_support::readFile;
using testing_support::runVelmar;
using testing_support::ScratchDir;

TEST(CreateMode, WritesTheDefaultNetworkSilently) {
    ScratchDir dir;
    const auto result = runVelmar({"create", "net.bpn", "ignored", "words"}, dir.path().string());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    BPN net((dir / "net.bpn").c_str(), 0);
    EXPECT_EQ(net.layers_num, 4u);
    EXPECT_EQ(net.layers[1].size, 66u);
    EXPECT_EQ(net.layers[2].size, 256u);
    EXPECT_EQ(net.layers[3].size, 1u);
    // The path is used as given: no "/" is appended.
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "net.bpn"));
}

TEST(CreateMode, AFailedWriteIsReportedWithStatusOne) {
    ScratchDir dir;
    const auto result = runVelmar({"create", "missing/net.bpn"}, dir.path().string());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("cannot write the network file missing/net.bpn"), std::string::npos) << result.err;
}

TEST(CreateMode, ReplacesAnExistingFile) {
    ScratchDir dir;
    testing_support::writeFile(dir / "net.bpn", "old");
    EXPECT_EQ(runVelmar({"create", "net.bpn"}, dir.path().string()).status, 0);
    EXPECT_NE(readFile(dir / "net.bpn"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
