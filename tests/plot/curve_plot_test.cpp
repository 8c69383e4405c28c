// The data velmar-plot hands to gnuplot for one curve.
#include "plot/curve_plot.h"
#include "training/curve_reader.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// Curves of nine columns, as they were written before the baselines' columns
// came: they are drawn as they always were.
const std::string kHeader = std::string(kCurveHeaderWithoutBaselines) + "\n";

// The first entry whose name matches exactly is taken. For a missing name the failure is recorded
// without ending the test, and the empty text returned lets the caller's comparison go on.
std::string plotFile(const std::vector<CurvePlotFile>& files, const std::string& name) {
    for (const CurvePlotFile& file : files)
        if (file.name == name) return file.text;
    ADD_FAILURE() << "no " << name;
    return "";
}

// A pass covers the samples from its fifth column minus its fourth up to its fifth: pass 3 runs
// from 5000 - 1000 = 4000 to 5000, which is the span expected in failed.tsv.
TEST(CurvePlot, FailedPassesAreShadedNotDrawnAndFileChangesMarked) {
    const auto passes = parse_curve(kHeader +
                                        "1,b.bpnl,1,2000,2000,512.5,480.25,0.041,ok\n"
                                        "2,b.bpnl,2,2000,4000,470.5,,0.039,ok\n"
                                        "3,a.bpnl,1,1000,5000,9999,9999,0.02,failed\n"
                                        "4,a.bpnl,2,2000,7000,nan,450,0.041,ok\n"
                                        "5,b.bpnl,1,500,7500,455.125,,0.01,interrupted\n",
                                    "c.csv");
    const auto files = curve_plot_files(passes);
    // Pass 3 is absent although it has a number, because it failed, and pass 4 because its error
    // is nan. Pass 5 was interrupted but still gives its point at 7500.
    EXPECT_EQ(plotFile(files, "training.tsv"), "2000\t512.5\n4000\t470.5\n7500\t455.125\n");
    EXPECT_EQ(plotFile(files, "validation.tsv"), "2000\t480.25\n7000\t450\n");
    EXPECT_EQ(plotFile(files, "failed.tsv"), "4000\t5000\n");
    EXPECT_EQ(plotFile(files, "interrupted.tsv"), "7000\t7500\n");
    // A start is written wherever the file differs from the pass before, so b.bpnl, coming back at
    // 7000, is marked and labelled a second time.
    EXPECT_EQ(plotFile(files, "file_starts.tsv"), "0\n4000\n7000\n");
    EXPECT_EQ(plotFile(files, "file_labels.tsv"), "0\tb.bpnl\n4000\ta.bpnl\n7000\tb.bpnl\n");
    EXPECT_TRUE(curve_has_errors(passes));
}

TEST(CurvePlot, CrowdedFileLabelsAreLeftOutButTheirLinesDrawn) {
    std::string text = kHeader;
    // 100 files of 10 samples, then one of 9000: only the first of the
    // small files and the large one have room for a label.
    for (int i = 1; i <= 100; ++i)
        text += std::to_string(i) + ",f" + std::to_string(i) + ",1,10," + std::to_string(10 * i) + ",1,,0,ok\n";
    text += "101,big,1,9000,10000,1,,0,ok\n";
    const auto files = curve_plot_files(parse_curve(text, "c.csv"));
    EXPECT_EQ(testing_support::splitLines(plotFile(files, "file_starts.tsv")).size(), 101u);
    const auto labels = testing_support::splitLines(plotFile(files, "file_labels.tsv"));
    // This must be an ASSERT: front() and back() below are undefined on an empty vector.
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front(), "0\tf1");
    EXPECT_EQ(labels.back(), "1000\tbig");
    EXPECT_LT(labels.size(), 20u);
}

// A label holds at most 24 characters, the ellipsis included. The 38 characters of the first name
// become 11 + 1 + 12, while the name of exactly 24 stays whole.
TEST(CurvePlot, LongFileNamesAreCutInTheMiddleBetweenCharacters) {
    std::string accents;
    // Each accent is two bytes, so the name has 30 characters in 60 bytes; a cut counted in bytes
    // could split one of them.
    for (int i = 0; i < 30; ++i) accents += "\xc3\xa9";
    const auto files = curve_plot_files(parse_curve(kHeader +
                                                        "1,lichess_db_standard_rated_2023-01.bpnl,1,5,5,1,,0,ok\n"
                                                        "2,exactly-24-characters.ab,1,5,10,1,,0,ok\n"
                                                        "3," + accents + ",1,5,15,1,,0,ok\n",
                                                    "c.csv"));
    std::string elevenAccents;
    for (int i = 0; i < 11; ++i) elevenAccents += "\xc3\xa9";
    // The literal is broken after the ellipsis because a hex escape takes in every hex digit that
    // follows: joined up, \xa6 would swallow the 2023.
    EXPECT_EQ(plotFile(files, "file_labels.tsv"),
              "0\tlichess_db_\xe2\x80\xa6" "2023-01.bpnl\n"
              "5\texactly-24-characters.ab\n"
              "10\t" + elevenAccents + "\xe2\x80\xa6" + elevenAccents + "\xc3\xa9\n");
}

// One pass has nan and failed, the other ended early with an empty error field, so neither leaves
// a point to draw.
TEST(CurvePlot, ACurveWithoutAnyDrawableErrorSaysSo) {
    const auto passes = parse_curve(kHeader + "1,a.bpnl,1,5,5,nan,,0.1,failed\n2,a.bpnl,2,0,5,,,0,interrupted\n", "c");
    EXPECT_FALSE(curve_has_errors(passes));
}

// Every byte that is refused becomes its own question mark, so the three bytes of a surrogate give
// three, and a broken sequence does not swallow the valid x after it. Double quotes and
// backslashes are replaced too, but single quotes, backquotes and dollar signs stay.
TEST(CurvePlot, DisplayableTextHasNoControlCharactersAndIsValidUtf8) {
    struct Case {
        std::string text;
        std::string shown;
    } cases[] = {
        {"games-a.bpnl", "games-a.bpnl"},
        {"a\tb\nc\rd\x7f", "a?b?c?d?"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"bad \xff\xc3x", "bad ??x"},
        {"overlong \xc0\xaf, surrogate \xed\xa0\x80, cut \xe2\x82", "overlong ??, surrogate ???, cut ??"},
        {"`$(id)` '<&>", "`$(id)` '<&>"},
        {"say \"a\\nb\"", "say ?a?nb?"},
    };
    for (const Case& c : cases) EXPECT_EQ(displayable(c.text), c.shown) << c.text;
}

}  // namespace
