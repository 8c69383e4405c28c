/*
 * Trains and tests networks over whole files of log or sample lines, and checks the sums, counts
 * and weights that result. A test usually writes its lines into a scratch directory, converts them
 * to a sample file where both kinds are compared, and runs two networks that began with equal
 * parameters. Training changes a network in place, so a copy is taken before the run it is
 * compared against. Agreement is exact, to the bit for weights, whatever the file kind or the
 * number of threads. The last test holds the scoring of lines in memory to the same standard.
 */
#include "data/file_run.h"
#include "data/log_converter.h"
#include "data/position_scores.h"
#include "files/network_file.h"
#include "net/network.h"
#include "../net/net_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace testing_support;

// Only a's layer count bounds the loop, so b must have at least as many layers. Bits are compared
// rather than values, so a rounding difference in the last place counts as a change.
bool sameWeights(const BPN& a, const BPN& b) {
    for (unsigned i = 0; i < a.layers_num; ++i)
        if (!a.layers[i].weights.sameBits(b.layers[i].weights)) return false;
    return true;
}

// The layer sizes are fixed here, so net must itself have the shape 262, 66, 256, 1. Only the
// thread count may differ from the source, which lets a test vary the threads with the starting
// parameters held equal.
std::unique_ptr<BPN> twin(const BPN& net, unsigned threads = 1) {
    auto copy = net_fixtures::makeNetwork({262, 66, 256, 1}, true, Sigmoid2, threads);
    net_fixtures::copyParameters(net, *copy);
    return copy;
}

// Both numbers lose their fraction towards zero and are held to the 32-bit signed range before the
// difference is taken: 12.7 and -3.9 become 12 and -3, error 15, while -7 and -7.9 give 0. For 3e9
// and -3e9 the limits 2147483647 and -2147483648 lie 4294967295 apart, more than a signed 32-bit
// result could hold.
TEST(LineError, TruncatesSaturatesAndKeepsNotANumber) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double score, output, error;
    } cases[] = {
        {12.7, -3.9, 15},  {-0.5, 0.4, 0},  {100, 99.5, 1},  {-7, -7.9, 0},
        {3e9, -3e9, 4294967295.0}, {HUGE_VAL, -HUGE_VAL, 4294967295.0}, {2147483647.9, 0, 2147483647},
    };
    for (const auto& c : cases) EXPECT_EQ(line_error(c.score, c.output), c.error) << c.score << " " << c.output;
    // A NaN is unequal even to itself, so these two cases cannot go in the table, which compares
    // with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(line_error(nan, 1)));
    EXPECT_TRUE(std::isnan(line_error(1, nan)));
}

// An empty file is a successful run of no steps, whichever line kind is asked for; a file that
// cannot be read as one, missing or a directory, is a failure. None of the four calls may touch
// the weights.
TEST(TrainingRun, EmptyMissingAndDirectory) {
    ScratchDir dir;
    writeFile(dir / "empty.log", "");
    std::filesystem::create_directory(dir / "folder.bpnl");
    BPN net(1);
    auto before = twin(net);
    EXPECT_TRUE(train_over_file(net, dir / "empty.log", LineKind::Log));
    EXPECT_TRUE(train_over_file(net, dir / "empty.log", LineKind::Sample));
    EXPECT_FALSE(train_over_file(net, dir / "missing.log", LineKind::Log));
    EXPECT_FALSE(train_over_file(net, dir / "folder.bpnl", LineKind::Sample));
    EXPECT_TRUE(sameWeights(net, *before));
}

TEST(TrainingRun, SampleFileTrainsLikeItsLogBitForBit) {
    ScratchDir dir;
    // The conversion puts its result beside the log, as real.bpnl, so the log is first copied out
    // of the test data.
    std::filesystem::copy_file(testData("positions.log"), dir / "real.log");
    ASSERT_TRUE(convert_file(dir / "real.log").written);
    BPN fromLog(2);
    auto fromSamples = twin(fromLog, 3);
    // Kept untrained, so that two runs which both changed nothing could not pass as equal.
    auto start = twin(fromLog);
    FileRunReport report;
    std::uint64_t lastProgress = 0;
    // Each call overwrites the value, so what remains after the run is the final report.
    report.onProgress = [&](const RunProgress& progress) { lastProgress = progress.lines; };
    ASSERT_TRUE(train_over_file(fromLog, dir / "real.log", LineKind::Log, &report));
    ASSERT_TRUE(train_over_file(*fromSamples, dir / "real.bpnl", LineKind::Sample));
    EXPECT_TRUE(sameWeights(fromLog, *fromSamples));
    EXPECT_FALSE(sameWeights(fromLog, *start));
    EXPECT_EQ(report.skippedLines, 0u);
    EXPECT_EQ(lastProgress, 304u) << "the last report counts every line";
}

TEST(TrainingRun, StopsAtTheFirstFailedStep) {
    // A score that is not a number poisons layer 1's weight changes; the
    // renewal then refuses them and the step fails.
    ScratchDir dir;
    writeFile(dir / "two.log", startLine("100") + startLine("-40"));
    // The malformed last line is a probe: a run that read on past the failure would count it as
    // skipped.
    writeFile(dir / "poisoned.log", startLine("100") + startLine("-40") + startLine("nan") + startLine("5") +
                                        "not a position\n");
    BPN reference(1);
    auto poisoned = twin(reference);
    ASSERT_TRUE(train_over_file(reference, dir / "two.log", LineKind::Log));
    FileRunReport report;
    EXPECT_FALSE(train_over_file(*poisoned, dir / "poisoned.log", LineKind::Log, &report));
    EXPECT_EQ(report.skippedLines, 0u) << "lines after the failing one are not read";
    // Layer 1 kept the weights of the first two samples; the layers above
    // took what the failing step renewed before it ended.
    EXPECT_TRUE(poisoned->layers[1].weights.sameBits(reference.layers[1].weights));
}

TEST(TrainingRun, MalformedLinesAreSkippedAndCounted) {
    ScratchDir dir;
    writeFile(dir / "clean.log", startLine("100") + startLine("-40"));
    // Four lines here are malformed: an empty one, one with only a carriage return, a board cut
    // short, and a last one that has no newline and must be counted all the same.
    writeFile(dir / "noisy.log", std::string("\n") + startLine("100") + "\r\n" + "8/8/8 w\n" + startLine("-40") + "8/8 [3]");
    BPN clean(1);
    auto noisy = twin(clean);
    ASSERT_TRUE(train_over_file(clean, dir / "clean.log", LineKind::Log));
    FileRunReport report;
    ASSERT_TRUE(train_over_file(*noisy, dir / "noisy.log", LineKind::Log, &report));
    EXPECT_EQ(report.skippedLines, 4u);
    EXPECT_TRUE(sameWeights(clean, *noisy));
}

TEST(TrainingRun, TwoOutputUnitsTakeTheirTargetsByFileKind) {
    ScratchDir dir;
    const std::string line = startLine("500");
    writeFile(dir / "one.log", line);
    ASSERT_TRUE(convert_file(dir / "one.log").written);
    const std::vector<unsigned> sizes = {262, 2};
    auto raw = net_fixtures::makeNetwork(sizes, false, Linear);
    auto samples = net_fixtures::makeNetwork(sizes, false, Linear);
    net_fixtures::copyParameters(*raw, *samples);
    // Set before the run because the log's score is the target of unit 0 alone; unit 1 is checked
    // below against this 0. The sample file gives both units the target 500.
    raw->expected[1] = 0;
    ASSERT_TRUE(train_over_file(*raw, dir / "one.log", LineKind::Log));
    ASSERT_TRUE(train_over_file(*samples, dir / "one.bpnl", LineKind::Sample));
    const double s = raw->scale_factor;
    // One reading serves both networks: they start from the same parameters and see the same
    // position, so their outputs agree.
    const double y1 = raw->layers[1].outputs[0][1];
    // The slope of a linear unit, 1.0, times target minus output, divided by the scale factor. The
    // comparison is exact, so the order of these operations matters.
    EXPECT_EQ(raw->layers[1].deltas[1], (1.0 * (0.0 - y1)) / s);
    EXPECT_EQ(samples->layers[1].deltas[1], (1.0 * (500.0 - y1)) / s);
    EXPECT_EQ(raw->layers[1].deltas[0], samples->layers[1].deltas[0]);
}

TEST(TestRun, SumsTheErrorsAndCountsTheLines) {
    ScratchDir dir;
    writeFile(dir / "zero.bpn", zeroNetworkText());
    writeFile(dir / "three.log", startLine("1.9") + startLine("-2") + "garbage\n" + startLine("3"));
    writeFile(dir / "empty.log", "");
    auto net = read_network(dir / "zero.bpn", 1);
    // Starting at 5 shows that a run adds to the caller's count: three scored lines make 8, and
    // the garbage line adds nothing.
    std::int64_t lines = 5;
    FileRunReport report;
    // The zero network answers 0, so the errors are the truncated scores without their signs: 1 +
    // 2 + 3 = 6.
    EXPECT_EQ(test_over_file(*net, dir / "three.log", LineKind::Log, lines, &report), 6.0);
    EXPECT_EQ(lines, 8);
    EXPECT_EQ(report.skippedLines, 1u);
    EXPECT_EQ(test_over_file(*net, dir / "empty.log", LineKind::Log, lines), 0.0);
    // A missing file gives the same 0.0 and unchanged count as an empty one, so a caller cannot
    // tell them apart by these two values.
    EXPECT_EQ(test_over_file(*net, dir / "missing.log", LineKind::Log, lines), 0.0);
    EXPECT_EQ(lines, 8);

    ASSERT_TRUE(convert_file(dir / "three.log").written);
    lines = 0;
    EXPECT_EQ(test_over_file(*net, dir / "three.bpnl", LineKind::Sample, lines), 6.0);
    EXPECT_EQ(lines, 3);
}

TEST(TestRun, LinesSpreadOverThreadsGiveTheSameSumsAsOneThread) {
    // More lines than one batch, so that every thread scores some of each,
    // with malformed lines among them.
    ScratchDir dir;
    const std::string positions = readFile(testData("positions.log"));
    std::string many;
    // 304 positions in each of 10 copies make the 3040 lines expected below, with 10 malformed
    // lines beside them.
    for (int copy = 0; copy < 10; ++copy) many += positions + "not a position\n";
    writeFile(dir / "many.log", many);
    writeFile(dir / "poisoned.log", positions + startLine("nan") + positions);
    ASSERT_TRUE(convert_file(dir / "many.log").written);
    BPN one(1);
    for (int threads : {2, 3, 8}) {
        auto spread = twin(one, threads);
        spread->threadUse = ThreadUse::Every;
        for (const char* file : {"many.log", "many.bpnl"}) {
            const bool log = std::string(file).ends_with(".log");
            std::int64_t oneLines = 0, spreadLines = 0;
            FileRunReport oneReport, spreadReport;
            // The one-thread network is used again in every round, which holds only because a test
            // run leaves the weights alone.
            const double oneSum = log ? test_over_file(one, dir / file, LineKind::Log, oneLines, &oneReport)
                                      : test_over_file(one, dir / file, LineKind::Sample, oneLines, &oneReport);
            const double spreadSum = log ? test_over_file(*spread, dir / file, LineKind::Log, spreadLines, &spreadReport)
                                         : test_over_file(*spread, dir / file, LineKind::Sample, spreadLines, &spreadReport);
            // Exact equality is fair for doubles here: errors are whole numbers of at most
            // 4294967295, so 3040 of them stay far below 2^53 and add without rounding.
            EXPECT_EQ(spreadSum, oneSum) << threads << " threads, " << file;
            EXPECT_EQ(spreadLines, oneLines) << threads << " threads, " << file;
            EXPECT_EQ(spreadLines, 3040) << threads << " threads, " << file;
            EXPECT_EQ(spreadReport.skippedLines, oneReport.skippedLines) << threads << " threads, " << file;
        }
        // A line whose score is not a number makes the sum so, whichever
        // thread scored it.
        std::int64_t lines = 0;
        EXPECT_TRUE(std::isnan(test_over_file(*spread, dir / "poisoned.log", LineKind::Log, lines))) << threads << " threads";
        // 304 + 1 + 304: the line with the NaN score is counted as scored, not as skipped.
        EXPECT_EQ(lines, 609) << threads << " threads";
    }
}

TEST(TestRun, LeavesTheWeightsAlone) {
    BPN net(2);
    auto before = twin(net);
    std::int64_t lines = 0;
    const double sum = test_over_file(net, testData("positions.log"), LineKind::Log, lines);
    EXPECT_EQ(lines, 304);
    // A sum above zero shows that the lines were really scored, so the unchanged weights mean
    // something.
    EXPECT_GT(sum, 0.0);
    EXPECT_TRUE(sameWeights(net, *before));
}

}  // namespace

namespace {

TEST(PositionScores, EveryThreadScoresALineAsOneThreadAlone) {
    using Kind = PositionScore::Kind;
    // Lines of every kind, more of them than a thread takes at a time.
    std::vector<std::string> texts;
    for (const std::string& line : splitLines(readFile(testData("positions.log")))) {
        texts.push_back(line);
        // Cutting at the bracket turns the same position into one without a score, hence 304 of
        // each kind below.
        texts.push_back(line.substr(0, line.find(" [")));
        // The size is tested again after this push, so both extra lines can follow one position:
        // at 21 texts this one makes 22, and the blank line then makes 23.
        if (texts.size() % 7 == 0) texts.push_back("not a position");
        if (texts.size() % 11 == 0) texts.push_back(" \r");
    }
    std::vector<LineRef> lines;
    // The references point into the strings, so they are taken only once texts is complete; a
    // later push_back could move the strings and leave them dangling.
    for (const std::string& text : texts) lines.push_back({text.data(), text.size()});

    BPN one(1);
    std::vector<PositionScore> expected(lines.size());
    score_lines(one, lines.data(), lines.size(), expected.data());
    std::int64_t testLines = 0;
    const double testSum = test_over_file(one, testData("positions.log"), LineKind::Log, testLines);
    double errorSum = 0;
    std::size_t counts[3] = {};
    for (const PositionScore& score : expected) {
        ++counts[static_cast<int>(score.kind)];
        // Only lines with a score have an error, and the sum must equal that of a test run over
        // the original file, which has none of the added lines.
        if (score.kind == Kind::PositionWithScore) errorSum += line_error(score.score, score.output);
    }
    EXPECT_EQ(counts[static_cast<int>(Kind::PositionWithScore)], 304u);
    EXPECT_EQ(counts[static_cast<int>(Kind::Position)], 304u);
    EXPECT_GT(counts[static_cast<int>(Kind::Malformed)], 0u);
    EXPECT_EQ(errorSum, testSum) << "the errors a test run counts";

    for (int threads : {2, 3, 8}) {
        auto spread = twin(one, threads);
        spread->threadUse = ThreadUse::Every;
        std::vector<PositionScore> got(lines.size());
        score_lines(*spread, lines.data(), lines.size(), got.data());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Results are matched by line index, so each must land in its own line's place,
            // whichever thread finishes first.
            EXPECT_EQ(got[i].kind, expected[i].kind) << threads << " threads, line " << i;
            EXPECT_EQ(std::memcmp(&got[i].output, &expected[i].output, sizeof(double)), 0) << threads << " threads, line " << i;
            // Bits are compared for every kind of line, so the fields of malformed or unscored
            // lines may not vary with the thread count either.
            EXPECT_EQ(std::memcmp(&got[i].score, &expected[i].score, sizeof(double)), 0) << threads << " threads, line " << i;
        }
    }
}

}  // namespace
