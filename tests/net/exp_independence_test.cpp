// velmar's results do not depend on which exp the C library picks for the
// processor: a training run with the C library told to use its variant
// without fused multiply-adds (which gives other bits on about 0.06% of
// inputs, and so other weights from the first steps on) learns the same
// weights, to the last bit, as one run as usual; and the velmar binary
// writes the same network and the same scores.
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace testing_support;

// Tells the GNU C library to choose its functions as for a processor
// without FMA and AVX2: its exp is then the variant without fused
// multiply-adds. Other C libraries ignore it.
const Environment kOtherExp = {{"GLIBC_TUNABLES", "glibc.cpu.hwcaps=-FMA,-AVX2"}};

// The first line of train_bits: the bits of the C library's exp at an input
// where its two variants differ.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(ExpIndependence, TrainingLearnsTheSameBitsWhicheverExpTheCLibraryPicks) {
    const std::vector<std::string> args = {testData("positions.log"), "3", "2"};
    const RunResult usual = runProgram(VELMAR_TRAIN_BITS, args);
    const RunResult told = runProgram(VELMAR_TRAIN_BITS, args, {}, kOtherExp);
    ASSERT_EQ(usual.status, 0) << usual.err;
    ASSERT_EQ(told.status, 0) << told.err;
    if (firstLine(usual.out) == firstLine(told.out))
        GTEST_SKIP() << "the C library's exp is the same variant either way here (" << firstLine(usual.out) << ")";
    EXPECT_GT(usual.out.size(), 500000u);
    const std::size_t learned = usual.out.find('\n') + 1;
    EXPECT_TRUE(usual.out.compare(learned, std::string::npos, told.out, learned) == 0)
        << "weights differ with the C library's other exp";
}

TEST(ExpIndependence, VelmarWritesTheSameNetworkAndScoresWhicheverExpTheCLibraryPicks) {
    ScratchDir start;
    ASSERT_EQ(runVelmar({"create", "net.bpn"}, start.path().string()).status, 0);
    std::string networks[2], scores[2];
    for (int run = 0; run < 2; ++run) {
        ScratchDir work;
        std::filesystem::create_directory(work / "logs");
        std::filesystem::copy_file(testData("positions.log"), work / "logs/real.log");
        std::filesystem::copy_file(start / "net.bpn", work / "net.bpn");
        RunSetting setting;
        setting.workingDir = work.path().string();
        const Environment environment = run == 1 ? kOtherExp : Environment{};
        const RunResult trained =
            runProgram(VELMAR_BINARY, {"train", "logs", "net.bpn", "2", "3"}, setting, environment);
        ASSERT_EQ(trained.status, 0) << trained.err;
        const RunResult scored = runProgram(VELMAR_SCORE_BINARY, {"net.bpn", "logs/real.log"}, setting, environment);
        ASSERT_EQ(scored.status, 0) << scored.err;
        networks[run] = readFile(work / "net.bpn");
        scores[run] = scored.out;
    }
    EXPECT_EQ(networks[0], networks[1]);
    EXPECT_EQ(scores[0], scores[1]);
}

}  // namespace
