// The curve file as velmar-plot reads it back.
#include "training/curve_reader.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

// Most rows below are of nine columns, as curves were written before the
// baselines' columns came: velmar-plot reads them as it always did.
const std::string kHeader = std::string(kCurveHeaderWithoutBaselines) + "\n";
// A file under this header has thirteen columns: the nine of kHeader, then the zero and material
// baselines for training and for validation. The header decides the width of every row below it,
// so a nine-field row that is good under kHeader is refused here.
const std::string kHeaderWithBaselines = std::string(kCurveHeader) + "\n";

// The three rows also keep the rules that tie rows together: pass counts 1, 2, 3, and samples_seen
// grows by each row's samples, 2000, then 2000 + 1000 = 3000, then 3000 + 0. A changed number has
// to keep these sums, or parse_curve throws before any column is checked.
TEST(CurveFile, ReadsEveryColumnOfWellFormedRows) {
    const auto passes = parse_curve(kHeader +
                                        "1,games-b.bpnl,1,2000,2000,512.204,480.113,0.041,ok\n"
                                        "2,\"a, \"\"b\"\"\nc.bpnl\",1,1000,3000,nan,,0.02,failed\n"
                                        "3,games-b.bpnl,2,0,3000,,,0,interrupted\n",
                                    "c.csv");
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_EQ(passes[0].pass, 1u);
    EXPECT_EQ(passes[0].file, "games-b.bpnl");
    EXPECT_EQ(passes[0].filePass, 1u);
    EXPECT_EQ(passes[0].samples, 2000u);
    EXPECT_EQ(passes[0].samplesSeen, 2000u);
    // Exact comparison works because the row's text and the literal here are the same decimal
    // number and so become the same double.
    EXPECT_EQ(passes[0].trainError, 512.204);
    EXPECT_TRUE(passes[0].validated);
    EXPECT_EQ(passes[0].validationError, 480.113);
    EXPECT_EQ(passes[0].seconds, 0.041);
    EXPECT_EQ(passes[0].status, CurveRow::Status::Ok);
    // Quoted: a comma, doubled quotes and a line end inside the name.
    EXPECT_EQ(passes[1].file, "a, \"b\"\nc.bpnl");
    // NaN is unequal even to itself, so EXPECT_EQ could not check this column. The text nan is a
    // value that was measured, unlike the empty validation field beside it, which means no
    // validation took place.
    EXPECT_TRUE(std::isnan(passes[1].trainError));
    EXPECT_FALSE(passes[1].validated);
    EXPECT_EQ(passes[1].status, CurveRow::Status::Failed);
    // A pass that learned nothing may leave train_error empty; with samples above 0 the same empty
    // field is an error.
    EXPECT_EQ(passes[2].samples, 0u);
    EXPECT_EQ(passes[2].status, CurveRow::Status::Interrupted);
}

// Each pair of baselines is filled or empty together with its own error. Row 1 has both errors and
// all four baselines, row 2 has neither error and no baselines, and row 3 was trained but not
// validated, so only its training pair, 1 and 2, is filled.
TEST(CurveFile, ReadsTheBaselinesBesideTheErrorsTheyStandBeside) {
    const auto passes = parse_curve(kHeaderWithBaselines +
                                        "1,a.bpnl,1,2000,2000,512.204,480.113,0.041,ok,520.5,300,510,310.25\n"
                                        "2,a.bpnl,2,0,2000,,,0,ok,,,,\n"
                                        "3,a.bpnl,3,10,2010,400,,0,ok,1,2,,\n",
                                    "c.csv");
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_TRUE(passes[0].hasBaselines);
    EXPECT_EQ(passes[0].trainZeroError, 520.5);
    EXPECT_EQ(passes[0].trainMaterialError, 300);
    EXPECT_EQ(passes[0].validationZeroError, 510);
    EXPECT_EQ(passes[0].validationMaterialError, 310.25);
    EXPECT_EQ(passes[2].trainMaterialError, 2);
    // A curve written before them has none.
    EXPECT_FALSE(parse_curve(kHeader + "1,a.bpnl,1,5,5,1,2,0.1,ok\n", "c.csv")[0].hasBaselines);

    // The first row has the wrong width, and each later one breaks a single baseline rule. In the
    // fourth, for example, samples is 0 and train_error is empty, so the 7 under
    // train_material_error has no error to stand beside.
    const struct {
        std::string row;
        const char* message;
    } malformed[] = {
        {"1,a.bpnl,1,5,5,1,2,0.1,ok\n", "c.csv:2: the row has 9 fields, not 13"},
        {"1,a.bpnl,1,5,5,1,2,0.1,ok,,4,5,6\n", "c.csv:2: train_zero_error is missing"},
        {"1,a.bpnl,1,5,5,1,,0.1,ok,3,4,5,\n", "c.csv:2: validation_zero_error is given for a pass without"},
        {"1,a.bpnl,1,0,0,,2,0.1,ok,,7,5,6\n", "c.csv:2: train_material_error is given for a pass without"},
        {"1,a.bpnl,1,5,5,1,2,0.1,ok,3,4,5,-6\n", "c.csv:2: validation_material_error is negative: `-6'"},
    };
    for (const auto& c : malformed) {
        try {
            parse_curve(kHeaderWithBaselines + c.row, "c.csv");
            ADD_FAILURE() << "accepted: " << c.row;
        } catch (const CurveFileError& e) {
            // Searching backwards from position 0 can match only at the very start, so this asks
            // whether the message begins with the expected text. The table may therefore leave out
            // the end of a long message.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what() << "\nfor: " << c.row;
        }
    }
}

// The last case holds the texts printf gives for large, small and non-finite numbers. The two
// error columns take inf and -nan, and -nan does not count as negative; seconds, by contrast, must
// be finite.
TEST(CurveFile, AcceptsTheLineEndsOfOtherTools) {
    struct Case {
        const char* why;
        std::string text;
        std::size_t passes;
    } cases[] = {
        {"the header alone", kHeader, 0},
        {"the header without its line end", std::string(kCurveHeader), 0},
        {"CR LF line ends", std::string(kCurveHeaderWithoutBaselines) + "\r\n1,a.bpnl,1,5,5,1,2,0.1,ok\r\n", 1},
        {"the baselines' columns", kHeaderWithBaselines + "1,a.bpnl,1,5,5,1,2,0.1,ok,3,4,5,6\n", 1},
        {"a last row without its line end", kHeader + "1,a.bpnl,1,5,5,1,2,0.1,ok", 1},
        {"%g's other texts", kHeader + "1,a.bpnl,1,5,5,1e+06,-nan,1.5e-05,ok\n2,a.bpnl,2,5,10,inf,0,0,ok\n", 2},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that a case that throws leaves an empty vector and cannot
        // pass on the rows of the case before it.
        std::vector<CurveRow> passes;
        EXPECT_NO_THROW(passes = parse_curve(c.text, "c.csv")) << c.why;
        EXPECT_EQ(passes.size(), c.passes) << c.why;
    }
}

TEST(CurveFile, NamesTheLineAndTheFaultOfAMalformedRow) {
    const std::string good = "1,a.bpnl,1,5,5,1,2,0.1,ok\n";
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"", "c.csv:1: not a curve file"},
        {"pass,file\n" + good, "c.csv:1: not a curve file"},
        {kHeader + "1,a.bpnl,1,5,5,1,2,0.1\n", "c.csv:2: the row has 8 fields, not 9"},
        {kHeader + "1,a.bpnl,1,5,5,1,2,0.1,ok,\n", "c.csv:2: the row has 10 fields, not 9"},
        {kHeader + good + "\n", "c.csv:3: empty line"},
        {kHeader + "2,a.bpnl,1,5,5,1,2,0.1,ok\n", "c.csv:2: pass is 2, not 1"},
        {kHeader + good + "1,a.bpnl,2,5,10,1,2,0.1,ok\n", "c.csv:3: pass is 1, not 2"},
        {kHeader + "x,a.bpnl,1,5,5,1,2,0.1,ok\n", "c.csv:2: pass is not a whole number: `x'"},
        {kHeader + "1,,1,5,5,1,2,0.1,ok\n", "c.csv:2: file is empty"},
        {kHeader + "1,a.bpnl,0,5,5,1,2,0.1,ok\n", "c.csv:2: file_pass is 0, out of range"},
        {kHeader + "1,a.bpnl,1,-5,5,1,2,0.1,ok\n", "c.csv:2: samples is not a whole number: `-5'"},
        {kHeader + "1,a.bpnl,1,99999999999999999999,5,1,2,0.1,ok\n", "c.csv:2: samples is not a whole number"},
        {kHeader + good + "2,a.bpnl,2,5,12,1,2,0.1,ok\n", "c.csv:3: samples_seen is 12, not 5 + 5 samples"},
        {kHeader + "1,a.bpnl,1,5,4,1,2,0.1,ok\n", "c.csv:2: samples_seen is 4, not 0 + 5 samples"},
        {kHeader + "1,a.bpnl,1,5,5,abc,2,0.1,ok\n", "c.csv:2: train_error is not a number: `abc'"},
        {kHeader + "1,a.bpnl,1,5,5,,2,0.1,ok\n", "c.csv:2: train_error is missing"},
        {kHeader + "1,a.bpnl,1,0,0,1,2,0.1,ok\n", "c.csv:2: train_error is given for a pass that learned no sample"},
        {kHeader + "4294967296,a.bpnl,1,5,5,1,2,0.1,ok\n", "c.csv:2: pass is 4294967296, out of range"},
        {kHeader + "1,a.bpnl,1,5,5,+1,2,0.1,ok\n", "c.csv:2: train_error is not a number: `+1'"},
        {kHeader + "1,a.bpnl,1,5,5,1,2 ,0.1,ok\n", "c.csv:2: validation_error is not a number: `2 '"},
        {kHeader + "1,a.bpnl,1,5,5,1,-2,0.1,ok\n", "c.csv:2: validation_error is negative: `-2'"},
        {kHeader + "1,a.bpnl,1,5,5,1,2,nan,ok\n", "c.csv:2: seconds is not a finite number: `nan'"},
        {kHeader + "1,a.bpnl,1,5,5,1,2,,ok\n", "c.csv:2: seconds is not a number: `'"},
        {kHeader + "1,a.bpnl,1,5,5,1,2,0.1,OK\n", "c.csv:2: status is not ok, failed or interrupted: `OK'"},
        {kHeader + "1,a.bpnl,1,5,5,1,,0.1,interrupted\n2,a.bpnl,2,5,10,1,2,0.1,ok\n",
         "c.csv:3: a row after the interrupted pass"},
        {kHeader + "1,\"a.bpnl,1,5,5,1,2,0.1,ok\n", "c.csv:2: a quoted field without its closing quote"},
        {kHeader + "1,a\"b.bpnl,1,5,5,1,2,0.1,ok\n", "c.csv:2: a quote inside a field"},
        {kHeader + "1,\"a\"b,1,5,5,1,2,0.1,ok\n", "c.csv:2: text after the closing quote"},
        {kHeader + "1,a.bpnl,1,5,5,1,2,0.1,ok\rx\n", "c.csv:2: a carriage return outside quotes"},
        // A quoted line end moves the line count on.
        {kHeader + "1,\"a\nb\",1,5,5,1,2,0.1,ok\n2,x,1,5,10,1,2,0.1,bad\n", "c.csv:4: status"},
    };
    // Two kinds of too large a number are told apart: 99999999999999999999 does not fit 64 bits
    // and is called not a whole number, while 4294967296, which is 2 to the power 32, is read but
    // is out of range for pass.
    for (const Case& c : cases) {
        try {
            parse_curve(c.text, "c.csv");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const CurveFileError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what() << "\nfor: " << c.text;
        }
    }
}

// The rows must satisfy the reader as well as the writer: samplesSeen runs 2000, 3000, 3000, 3007,
// and the interrupted pass comes last because no row may follow one.
TEST(CurveFile, ReadsBackWhatTheTrainerWrites) {
    std::vector<CurveRow> written(4);
    // The name holds a comma, quotes and a CR LF, all of which must survive quoting. This is the
    // one row that sets the baselines.
    written[0] = {1, "games, \"early\"\r\n.bpnl", 1, 2000, 2000, 452.318, true, 1.23457e+06, 0.041, CurveRow::Status::Ok,
                  true, 500.5, 250.25, 1e+06, 3};
    written[1] = {2, "b.bpnl", 1, 1000, 3000, std::nan(""), false, 0, 0.02, CurveRow::Status::Failed};
    // Validated without having learned a sample, so the training error is absent while the
    // validation error is present.
    written[2] = {3, "b.bpnl", 2, 0, 3000, 0, true, 0.000123457, 0, CurveRow::Status::Ok};
    written[3] = {4, "b.bpnl", 3, 7, 3007, 1e-300, false, 0, 1.5, CurveRow::Status::Interrupted};
    std::string text = std::string(kCurveHeader) + "\n";
    for (const CurveRow& row : written) text += curve_row_text(row);
    const auto read = parse_curve(text, "c.csv");
    ASSERT_EQ(read.size(), written.size()) << text;
    // What was read writes the same text again.
    std::string again = std::string(kCurveHeader) + "\n";
    // Comparing texts covers all the columns written, and lets a NaN match itself, which comparing
    // the numbers would not.
    for (const CurveRow& row : read) again += curve_row_text(row);
    EXPECT_EQ(again, text);
    EXPECT_EQ(read[0].file, written[0].file);
    EXPECT_TRUE(std::isnan(read[1].trainError));
}

// This goes through the real binary, so the trainer's writing and the reader are checked against
// each other and not against rows made by hand.
TEST(CurveFile, ReadsBackTheCurveOfATrainingRunOverFilesOfAnyName) {
    using namespace testing_support;
    // Each name needs quoting for one character of its own.
    const std::vector<std::string> names = {"plain.log", "carriage\rreturn.log", "line\nbreak.log", "a,comma.log",
                                            "a\"quote.log"};
    ScratchDir work;
    std::filesystem::create_directory(work / "logs");
    // Both velmar runs work inside the scratch directory, so the relative names logs, net.bpn and
    // curve.csv all resolve there.
    for (const std::string& name : names) writeFile(work / ("logs/" + name), startLine("100") + startLine("-30"));
    ASSERT_EQ(runVelmar({"create", "net.bpn"}, work.path().string()).status, 0);
    const RunResult run =
        runVelmar({"train", "logs", "net.bpn", "1", "1", "--curve", "curve.csv"}, work.path().string());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = readFile(work / "curve.csv");
    std::vector<std::string> read;
    // The exception is caught so that the failure can show the whole curve text along with the
    // fault.
    try {
        for (const CurveRow& row : parse_curve(text, "curve.csv")) read.push_back(row.file);
    } catch (const std::exception& e) {
        FAIL() << e.what() << "\nin:\n" << text;
    }
    // The order in which the files were trained does not matter here. Sorting both lists still
    // catches a name that is lost, changed or repeated.
    std::sort(read.begin(), read.end());
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(read, expected) << text;
}

TEST(CurveFile, AFileThatCannotBeReadIsNamed) {
    testing_support::ScratchDir scratch;
    // One path does not exist; the other exists but is a directory, so it has no text to read.
    // Only the start common to both messages is compared.
    for (const std::string& path : {scratch / "missing.csv", scratch.path().string()}) {
        try {
            read_curve_file(path);
            ADD_FAILURE() << "read " << path;
        } catch (const CurveFileError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(path + ": cannot be", 0), 0u) << e.what();
        }
    }
}

}  // namespace
