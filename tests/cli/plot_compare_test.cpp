// Several runs in one picture, and the x axis in passes: what gnuplot is
// given, and the pictures of real runs.
#include "cli/curve_compare.h"
#include "cli/curve_plot.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

CurveRow pass(unsigned number, std::uint64_t seen, double train, double validation,
              CurveRow::Status status = CurveRow::Status::Ok) {
    CurveRow row;
    row.pass = number;
    row.file = "a.log";
    row.filePass = number;
    row.samples = 100;
    row.samplesSeen = seen;
    row.trainError = train;
    row.validated = validation >= 0;
    row.validationError = validation;
    row.status = status;
    return row;
}

std::string fileText(const std::vector<CurvePlotFile>& files, const std::string& name) {
    for (const CurvePlotFile& file : files)
        if (file.name == name) return file.text;
    ADD_FAILURE() << "no " << name;
    return "";
}

TEST(CurveCompare, EachRunItsSeriesTitledByItsLabelAndItsBestPassMarked) {
    // Run 1's best is pass 2 (a tie later keeps the first); pass 3 of run 2
    // failed: its errors are not drawn and it is never the best.
    const std::vector<LabelledCurve> runs{
        {"mixed", {pass(1, 100, 500, 480), pass(2, 200, 450, 430), pass(3, 300, 420, 430)}},
        {"in \"game\" order", {pass(1, 100, 520, 600), pass(2, 200, 530, 650), pass(3, 300, 0, 100, CurveRow::Status::Failed)}},
    };
    const auto files = compare_plot_files(runs, CurveAxis::Samples);
    EXPECT_EQ(fileText(files, "run1_validation.tsv"), "x\tmixed (validation)\n100\t480\n200\t430\n300\t430\n");
    EXPECT_EQ(fileText(files, "run1_best.tsv"), "x\tbest\n200\t430\n");
    EXPECT_EQ(fileText(files, "run2_training.tsv"), "x\tin ?game? order (training)\n100\t520\n200\t530\n");
    EXPECT_EQ(fileText(files, "run2_best.tsv"), "x\tbest\n100\t600\n");
    EXPECT_EQ(compare_axis_end(runs, CurveAxis::Samples), 300);

    const auto byPass = compare_plot_files(runs, CurveAxis::Passes);
    EXPECT_EQ(fileText(byPass, "run1_best.tsv"), "x\tbest\n2\t430\n");
    EXPECT_EQ(compare_axis_end(runs, CurveAxis::Passes), 3);
    // One curve gets its best pass marked too, and passes on its axis.
    EXPECT_EQ(fileText(curve_plot_files(runs[0].passes, CurveAxis::Passes), "best.tsv"), "2\t430\n");
    EXPECT_EQ(fileText(curve_plot_files(runs[0].passes, CurveAxis::Passes), "training.tsv"), "1\t500\n2\t450\n3\t420\n");
}

// Two real runs of velmar train, drawn side by side by the real gnuplot.
TEST(CurveCompare, DrawsRealRunsSideBySide) {
    if (std::system("command -v gnuplot >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gnuplot";
    ScratchDir work;
    std::filesystem::create_directory(work / "logs");
    std::filesystem::create_directory(work / "held");
    const auto lines = splitLines(readFile(testData("positions.log")));
    std::string train, held;
    for (std::size_t i = 0; i < lines.size(); ++i) (i < 200 ? train : held) += lines[i] + "\n";
    writeFile(work / "logs/a.log", train);
    writeFile(work / "held/h.log", held);
    for (const char* run : {"one", "two"}) {
        ASSERT_EQ(runVelmar({"create", std::string(run) + ".bpn"}, work.path()).status, 0);
        ASSERT_EQ(runVelmar({"train", "logs", std::string(run) + ".bpn", "1", "3", "--validate", "held", "--curve",
                             std::string(run) + ".csv"},
                            work.path())
                      .status,
                  0);
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"one.csv", "two.csv", "both.png"},
          {"--label", "first", "--label", "second", "--x", "passes", "one.csv", "two.csv", "both.svg"},
          {"--x", "passes", "one.csv", "one-passes.png"}}) {
        const RunResult run = runProgram(VELMAR_PLOT_BINARY, args, {work.path(), 0, ""});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "velmar-plot: wrote " + args.back() + "\n");
        EXPECT_GT(readFile(work / args.back()).size(), 1000u) << args.back();
    }
    const std::string svg = readFile(work / "both.svg");
    for (const char* text : {"first (validation)", "second (training)", ">pass<"})
        EXPECT_NE(svg.find(text), std::string::npos) << text;
}

}  // namespace
