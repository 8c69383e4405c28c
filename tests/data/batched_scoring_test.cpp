// Test runs and position scores go through the batched forward pass: their
// results must be those of scoring line by line with the one-at-a-time
// pass, malformed lines left out of every batch and reported as before,
// the last batch of a file ragged, the errors added in line order, and a
// line that leaves inputs unwritten (a board that fills fewer than 64
// squares in the first 100 characters) scored with the inputs the thread's
// line before left, as line by line.
#include "data/file_run.h"
#include "data/log_converter.h"
#include "data/position_encoding.h"
#include "data/position_scores.h"
#include "net/network.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace testing_support;

std::uint64_t bitsOf(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// A board of 63 squares in its first 100 characters: inputs 252 to 255 are
// left as they were.
const std::string kShortBoard = "8/8/8/8/8/8/8/7" + std::string(85, '/') + " w KQkq - 0 1 [12]";
// Lines that a test run skips; the first writes part of the board first.
const std::string kMalformed[] = {"rnbqkbnr/pppppppp/8/8", "", "not a position", "8/8/8 w"};

// The real positions several times over, with malformed lines, short
// boards, positions without a score and scores that hold no number among
// them; withShortBoards false leaves those out (their inputs then depend
// on which thread scored the line before), withMalformed false the
// malformed lines.
std::string mixedLog(bool withShortBoards, int rounds, bool withMalformed = true) {
    const auto lines = splitLines(readFile(testData("positions.log")));
    std::string text;
    std::size_t n = 0;
    for (int round = 0; round < rounds; ++round)
        for (const auto& line : lines) {
            text += line + "\n";
            ++n;
            if (withMalformed && n % 37 == 0) text += kMalformed[n / 37 % 4] + "\n";
            if (withShortBoards && n % 23 == 0) text += kShortBoard + "\n";
            if (n % 101 == 0) text += startLine("abc");
        }
    return text;
}

struct LineByLine {
    double errorSum = 0;
    std::int64_t lines = 0;
    std::uint64_t skipped = 0;
};

// The test run of a log file as one thread scores it line by line.
LineByLine testLineByLine(BPN& net, const std::string& path) {
    LineByLine result;
    AlignedValues& inputs = net.layers[0].outputs[0];
    for (const auto& line : splitLines(readFile(path))) {
        double score = 0;
        if (!encode_log_inputs(line.data(), line.size(), inputs.data(), inputs.size(), &score)) {
            ++result.skipped;
            continue;
        }
        ++result.lines;
        result.errorSum += line_error(score, net.RunAlone(0));
    }
    return result;
}

// Weights large enough that the output varies over the whole range of
// scores, so that a wrong input shows in the errors.
std::unique_ptr<BPN> network(unsigned threads) {
    auto net = std::make_unique<BPN>(threads);
    net->InitializeWeights(7);
    for (unsigned L = 1; L < net->layers_num; ++L)
        for (unsigned j = 0; j < net->layers[L].size; ++j)
            for (unsigned k = 0; k < net->layers[L].inputs; ++k) net->layers[L].weights[j][k] *= 20;
    return net;
}

TEST(BatchedScoring, TestRunOfALogFileIsTheLineByLineRun) {
    ScratchDir dir;
    writeFile(dir / "mixed.log", mixedLog(true, 8));
    for (const Kernels* k : available_kernels()) {
        auto net = network(1);
        net->kernels = k;
        std::int64_t lines = 5;  // added to, never reset
        FileRunReport report;
        const double errorSum = test_over_file(*net, dir / "mixed.log", LineKind::Log, lines, &report);
        auto reference = network(1);
        reference->kernels = &plain_kernels();
        const LineByLine expected = testLineByLine(*reference, dir / "mixed.log");
        EXPECT_EQ(bitsOf(errorSum), bitsOf(expected.errorSum)) << k->name;
        EXPECT_EQ(lines, 5 + expected.lines) << k->name;
        EXPECT_EQ(report.skippedLines, expected.skipped) << k->name;
        EXPECT_GT(expected.skipped, 20u);
        EXPECT_EQ(report.progress.samples, static_cast<std::uint64_t>(expected.lines)) << k->name;
    }
}

TEST(BatchedScoring, TestRunOfASampleFileIsItsLogsRun) {
    ScratchDir dir;
    writeFile(dir / "clean.log", mixedLog(false, 3, false));
    ASSERT_TRUE(convert_file(dir / "clean.log").written);
    // Sample lines too short to hold the inputs are skipped, as malformed
    // log lines are.
    writeFile(dir / "clean.bpnl", readFile(dir / "clean.bpnl") + "0101 [3]\n\n" + std::string(256, '1') + "000000 77\n");
    writeFile(dir / "clean.log", readFile(dir / "clean.log") + "8/8/8 w\n\n" +
                                     "8/8/8/8/8/8/8/8 b - - [77]\n");
    auto fromSamples = network(1);
    auto fromLog = network(1);
    std::int64_t sampleLines = 0, logLines = 0;
    FileRunReport sampleReport, logReport;
    const double sampleErrors = test_over_file(*fromSamples, dir / "clean.bpnl", LineKind::Sample, sampleLines, &sampleReport);
    const double logErrors = test_over_file(*fromLog, dir / "clean.log", LineKind::Log, logLines, &logReport);
    EXPECT_EQ(bitsOf(sampleErrors), bitsOf(logErrors));
    EXPECT_EQ(sampleLines, logLines);
    EXPECT_EQ(sampleReport.skippedLines, logReport.skippedLines);
    EXPECT_EQ(sampleReport.noNumberScores, logReport.noNumberScores);
}

TEST(BatchedScoring, PositionScoresAreTheOneAtATimeScores) {
    const std::string text = mixedLog(true, 2) + "8/8/8/8/8/8/8/8 w - -\n";  // a position without a score
    const auto lines = splitLines(text);
    std::vector<LineRef> refs;
    for (const auto& line : lines) refs.push_back({line.data(), line.size()});
    for (const Kernels* k : available_kernels()) {
        auto batched = network(1);
        batched->kernels = k;
        std::vector<PositionScore> results(refs.size());
        score_lines(*batched, refs.data(), refs.size(), results.data());
        auto single = network(1);
        single->kernels = &plain_kernels();
        std::size_t wrong = 0, malformed = 0, withoutScore = 0;
        for (std::size_t i = 0; i < refs.size(); ++i) {
            const PositionScore expected = score_line(*single, 0, refs[i]);
            malformed += expected.kind == PositionScore::Kind::Malformed;
            withoutScore += expected.kind == PositionScore::Kind::Position;
            const bool same = results[i].kind == expected.kind && bitsOf(results[i].output) == bitsOf(expected.output) &&
                              bitsOf(results[i].score) == bitsOf(expected.score);
            if (!same && wrong++ < 5)
                ADD_FAILURE() << k->name << ": line " << i + 1 << " scores " << results[i].output << ", line by line "
                              << expected.output;
        }
        EXPECT_EQ(wrong, 0u) << k->name;
        EXPECT_GT(malformed, 5u);
        EXPECT_GE(withoutScore, 1u);
    }
}

// A .bpnl line is read straight into its lane when it writes every input
// (a network of at most 262 inputs), otherwise through the thread's input
// vector; either way the run is the line-by-line run, and the thread's
// input vector ends as line by line leaves it (the last line read).
TEST(BatchedScoring, SampleLinesOfEveryInputCount) {
    ScratchDir dir;
    writeFile(dir / "clean.log", mixedLog(false, 2, false));
    ASSERT_TRUE(convert_file(dir / "clean.log").written);
    // A malformed line last: the input vector keeps the line before.
    writeFile(dir / "clean.bpnl", readFile(dir / "clean.bpnl") + "0101 [3]\n");
    for (const unsigned inputs : {262u, 100u, 300u}) {
        const std::vector<unsigned> sizes{inputs, 20, 1};
        const bool biases[] = {false, true, true};
        const outFunction funcs[] = {Linear, Sigmoid2, Sigmoid2};
        BPN batched(sizes.data(), biases, funcs, 3, kDefaultEta, kDefaultAlpha, kDefaultScaleFactor, 1);
        batched.InitializeWeights(3);
        for (unsigned j = 0; j < 20; ++j)
            for (unsigned k = 0; k < inputs; ++k) batched.layers[1].weights[j][k] *= 30;
        BPN single(batched, 1);
        std::int64_t lines = 0;
        FileRunReport report;
        const double errors = test_over_file(batched, dir / "clean.bpnl", LineKind::Sample, lines, &report);
        LineByLine expected;
        AlignedValues& in = single.layers[0].outputs[0];
        for (const auto& line : splitLines(readFile(dir / "clean.bpnl"))) {
            double score = 0;
            if (!read_sample_line(line.data(), line.size(), in.data(), in.size(), score)) {
                ++expected.skipped;
                continue;
            }
            ++expected.lines;
            expected.errorSum += line_error(score, single.RunAlone(0));
        }
        EXPECT_EQ(bitsOf(errors), bitsOf(expected.errorSum)) << inputs << " inputs";
        EXPECT_EQ(lines, expected.lines) << inputs << " inputs";
        EXPECT_EQ(report.skippedLines, expected.skipped) << inputs << " inputs";
        EXPECT_EQ(report.skippedLines, 1u);
        EXPECT_TRUE(batched.layers[0].outputs[0] == single.layers[0].outputs[0]) << inputs << " inputs";
    }
}

// On two threads the lines are shared out in chunks; a line that writes
// every input scores the same whichever thread takes it.
TEST(BatchedScoring, TwoThreadsScoreAsOne) {
    ScratchDir dir;
    writeFile(dir / "clean.log", mixedLog(false, 10));
    auto one = network(1);
    auto two = network(2);
    two->threadUse = ThreadUse::Every;
    ASSERT_EQ(two->LineThreads(), 2u);
    std::int64_t oneLines = 0, twoLines = 0;
    FileRunReport oneReport, twoReport;
    const double oneErrors = test_over_file(*one, dir / "clean.log", LineKind::Log, oneLines, &oneReport);
    const double twoErrors = test_over_file(*two, dir / "clean.log", LineKind::Log, twoLines, &twoReport);
    EXPECT_EQ(bitsOf(oneErrors), bitsOf(twoErrors));
    EXPECT_EQ(oneLines, twoLines);
    EXPECT_EQ(oneReport.skippedLines, twoReport.skippedLines);
    EXPECT_EQ(oneReport.noNumberScores, twoReport.noNumberScores);

    const auto lines = splitLines(readFile(dir / "clean.log"));
    std::vector<LineRef> refs;
    for (const auto& line : lines) refs.push_back({line.data(), line.size()});
    std::vector<PositionScore> oneResults(refs.size()), twoResults(refs.size());
    score_lines(*one, refs.data(), refs.size(), oneResults.data());
    score_lines(*two, refs.data(), refs.size(), twoResults.data());
    for (std::size_t i = 0; i < refs.size(); ++i) {
        EXPECT_EQ(oneResults[i].kind, twoResults[i].kind) << "line " << i + 1;
        EXPECT_EQ(bitsOf(oneResults[i].output), bitsOf(twoResults[i].output)) << "line " << i + 1;
    }
}

}  // namespace
