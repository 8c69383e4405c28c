// Several runs in one picture, and the x axis in passes: what gnuplot is
// given, and the pictures of real runs.
#include "plot/curve_compare.h"
#include "plot/curve_plot.h"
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

TEST(CurveBaselines, StepOverEachPassBesideTheErrorTheyStandBeside) {
    std::vector<CurveRow> passes{pass(1, 100, 500, 480), pass(2, 200, 450, -1), pass(3, 300, 0, 430, CurveRow::Status::Failed),
                                 pass(4, 400, 420, 410)};
    for (std::size_t i = 0; i < passes.size(); ++i) {
        passes[i].trainZeroError = 600 + i;
        passes[i].trainMaterialError = 300 + i;
        passes[i].validationZeroError = 550;
        passes[i].validationMaterialError = 250.5;
    }
    // Each pass's figure from its start to its end; a pass without the error
    // (pass 2 was not validated, pass 3 failed) breaks the line.
    const BaselineSteps training = training_baseline_steps(passes, CurveAxis::Samples);
    EXPECT_EQ(training.zero, "0\t600\n100\t600\n100\t601\n200\t601\n\n300\t603\n400\t603\n");
    EXPECT_EQ(training.material, "0\t300\n100\t300\n100\t301\n200\t301\n\n300\t303\n400\t303\n");
    const BaselineSteps validation = validation_baseline_steps(passes, CurveAxis::Passes);
    EXPECT_EQ(validation.zero, "0\t550\n1\t550\n\n3\t550\n4\t550\n");
    EXPECT_EQ(validation.material, "0\t250.5\n1\t250.5\n\n3\t250.5\n4\t250.5\n");
    // The single curve's picture and the side by side one are given them.
    const auto files = curve_plot_files(passes, CurveAxis::Samples);
    EXPECT_EQ(fileText(files, "training_zero.tsv"), training.zero);
    EXPECT_EQ(fileText(files, "validation_material.tsv"), validation_baseline_steps(passes, CurveAxis::Samples).material);
    const auto compared = compare_plot_files({{"run", passes}}, CurveAxis::Samples);
    EXPECT_EQ(fileText(compared, "run1_zero.tsv"), validation_baseline_steps(passes, CurveAxis::Samples).zero);
    // A run without validation: its training positions' baselines.
    std::vector<CurveRow> unvalidated{pass(1, 100, 500, -1)};
    unvalidated[0].trainZeroError = 600;
    EXPECT_EQ(fileText(compare_plot_files({{"run", unvalidated}}, CurveAxis::Samples), "run1_zero.tsv"),
              "0\t600\n100\t600\n");
    // A curve written before the baselines were has none to draw.
    for (CurveRow& row : passes) row.hasBaselines = false;
    EXPECT_EQ(training_baseline_steps(passes, CurveAxis::Samples).zero, "");
    EXPECT_EQ(validation_baseline_steps(passes, CurveAxis::Samples).material, "");
}

TEST(CurveLabels, TheShortestEndOfEachPathThatTellsItFromTheOthers) {
    struct Case {
        std::vector<std::string> paths;
        std::vector<std::string> labels;
    } cases[] = {
        {{"one.csv", "two.csv"}, {"one.csv", "two.csv"}},
        {{"runs/a/curve.csv", "runs/b/curve.csv"}, {"a/curve.csv", "b/curve.csv"}},
        {{"x/a/curve.csv", "y/a/curve.csv", "b/other.csv"}, {"x/a/curve.csv", "y/a/curve.csv", "other.csv"}},
        {{"curve.csv", "old/curve.csv"}, {"curve.csv", "old/curve.csv"}},
        {{"/abs/run//curve.csv", "rel/curve.csv/"}, {"run/curve.csv", "rel/curve.csv"}},
        {{"same.csv", "same.csv"}, {"same.csv", "same.csv"}},
    };
    for (const Case& c : cases) EXPECT_EQ(distinct_labels(c.paths), c.labels) << c.paths[0];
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
    for (const char* text : {"first (validation)", "second (training)", ">pass<", ">best validation pass<",
                             ">answering 0<", ">counting material<"})
        EXPECT_NE(svg.find(text), std::string::npos) << text;

    // Curve files of one name in two directories: every word a curve, the
    // picture named after the first, the runs told apart by their paths.
    for (const char* run : {"one", "two"}) {
        std::filesystem::create_directory(work / run);
        std::filesystem::copy_file(work / (std::string(run) + ".csv"), work / (std::string(run) + "/curve.csv"));
    }
    const RunResult named = runProgram(VELMAR_PLOT_BINARY, {"one/curve.csv", "two/curve.csv"}, {work.path(), 0, ""});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.err, "velmar-plot: wrote one/curve.png\n");
    const RunResult labelled =
        runProgram(VELMAR_PLOT_BINARY, {"one/curve.csv", "two/curve.csv", "labelled.svg"}, {work.path(), 0, ""});
    EXPECT_EQ(labelled.status, 0) << labelled.err;
    const std::string labels = readFile(work / "labelled.svg");
    for (const char* text : {"one/curve.csv (validation)", "two/curve.csv (training)"})
        EXPECT_NE(labels.find(text), std::string::npos) << text;
}

}  // namespace
