// Judging a training run while it runs: the validation figure of every
// pass, the best network kept, the learning curve, and the options that ask
// for them.
#include "cli/velmar/options.h"
#include "test_support.h"
#include "training/best_network.h"
#include "training/curve_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

namespace {

using namespace testing_support;

// A training directory of two log files and a validation directory of one,
// all real positions, and a fixed start network.
class ValidatedRun : public ::testing::Test {
protected:
    void SetUp() override {
        const auto lines = splitLines(readFile(testData("positions.log")));
        std::filesystem::create_directory(work / "train");
        std::filesystem::create_directory(work / "held");
        std::string a, b, held;
        for (std::size_t i = 0; i < lines.size(); ++i) (i < 100 ? a : i < 200 ? b : held) += lines[i] + "\n";
        writeFile(work / "train/a.log", a);
        writeFile(work / "train/b.log", b);
        writeFile(work / "held/held.log", held);
        ASSERT_EQ(runVelmar({"create", "start.bpn"}, dir).status, 0);
    }

    // Two threads and three epochs over two files make six passes. The start network is copied
    // over the target each time, so that two runs in one test begin with the same weights.
    RunResult train(const std::string& target, const std::vector<std::string>& options) {
        std::filesystem::copy_file(work / "start.bpn", work / target, std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> args{"train", "train", target, "2", "3"};
        args.insert(args.end(), options.begin(), options.end());
        return runVelmar(args, dir);
    }

    // The figure `velmar test held NETWORK` prints after `label`: "Total
    // mean error: ", or a baseline's.
    std::string totalOfTest(const std::string& network, const std::string& label = "Total mean error: ") {
        // Kept in a named object because `match` points into `test.out` and would dangle if the
        // output were a temporary.
        const RunResult test = runVelmar({"test", "held", network, "2"}, dir);
        std::smatch match;
        const std::regex total(label + "(\\S+)\n");
        // When the label is not found, the text returned cannot equal a figure, so the comparison
        // fails and shows the whole output. The label is used as a regular expression and must not
        // hold characters that are special there.
        return std::regex_search(test.out, match, total) ? match[1].str() : "no " + label + "in: " + test.out;
    }

    ScratchDir work;
    // Initialised from `work`, so the order of these two members matters.
    const std::string dir = work.path().string();
};

// Splits at each comma without regard to quotes, which is enough for the plain file names used
// here. Empty fields are kept: `a,,b` gives three fields.
std::vector<std::vector<std::string>> curveRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : splitLines(text)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
            fields.push_back(line.substr(start, comma - start));
        // The piece after the last comma, which the loop does not reach. A line ending in a comma
        // gets an empty last field from it.
        fields.push_back(line.substr(start));
        rows.push_back(fields);
    }
    return rows;
}

// Replaces each time stamp with a fixed word, so that the output of two runs started at different
// times can be compared.
std::string withoutTimeStamps(const std::string& text) {
    static const std::regex stamp("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}");
    return std::regex_replace(text, stamp, "STAMP");
}

TEST_F(ValidatedRun, EveryPassIsValidatedAsTestWouldAndTheBestNetworkIsKept) {
    const RunResult run = train("net.bpn", {"--validate", "held", "--curve", "curve.csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = curveRows(readFile(work / "curve.csv"));
    ASSERT_EQ(rows.size(), 7u) << "a header and six passes";
    EXPECT_EQ(rows[0], (std::vector<std::string>{"pass", "file", "file_pass", "samples", "samples_seen", "train_error",
                                                 "validation_error", "seconds", "status", "train_zero_error",
                                                 "train_material_error", "validation_zero_error",
                                                 "validation_material_error"}));
    std::uint64_t seen = 0;
    // Row 0 is the header, so the search for the lowest validation error starts at row 1. The
    // comparison below is strict, which leaves an equal later pass behind the earlier one.
    std::size_t best = 1;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const auto& row = rows[r];
        ASSERT_EQ(row.size(), 13u) << r;
        EXPECT_EQ(row[0], std::to_string(r));
        // One file gets all its passes before the next one starts: rows 1 to 3 are passes 1 to 3
        // of the first file, and row 4 gives 3 % 3 + 1 = 1 again.
        EXPECT_EQ(row[2], std::to_string((r - 1) % 3 + 1));
        EXPECT_EQ(row[3], "100");
        seen += 100;
        // The running total over both files: 100 after the first row, 600 after the last.
        EXPECT_EQ(row[4], std::to_string(seen));
        EXPECT_EQ(row[8], "ok");
        if (std::stod(row[6]) < std::stod(rows[best][6])) best = r;
        // The pass line on standard error, though it is no terminal, each
        // error with its baselines as the curve holds them.
        EXPECT_NE(run.err.find(row[1] + ": pass " + row[2] + "/3, 100 samples, mean error " + row[5] +
                               " (answering 0: " + row[9] + ", material: " + row[10] + "), validation error " +
                               row[6] + " (answering 0: " + row[11] + ", material: " + row[12] + "), "),
                  std::string::npos)
            << run.err;
        // The validation positions are the same every pass.
        EXPECT_EQ(row[11], rows[1][11]);
        EXPECT_EQ(row[12], rows[1][12]);
    }
    // As the test of those positions gives them.
    EXPECT_EQ(rows[1][11], totalOfTest("net.bpn", "Answering 0 instead: "));
    EXPECT_EQ(rows[1][12], totalOfTest("net.bpn", "Counting material instead: "));
    // The last pass's figure is the trained network's, whose file test reads.
    EXPECT_EQ(rows.back()[6], totalOfTest("net.bpn"));
    // The kept file must hold the weights as they were after the best pass, not those at the end
    // of the run.
    EXPECT_EQ(rows[best][6], totalOfTest("net.best.bpn"));
    EXPECT_NE(run.err.find("of pass " + rows[best][0] + " (" + rows[best][1] + ", pass " + rows[best][2] +
                           "/3) with validation error " + rows[best][6] + ", is in net.best.bpn"),
              std::string::npos)
        << run.err;
}

// Sends both streams to one file, as a shell user might, and checks that each line comes whole
// from one of them. Standard output leaves a line open while a pass runs, so the pass line on
// standard error must wait until the stamp has closed it.
TEST_F(ValidatedRun, LinesOfBothStreamsNeverShareALineInOneLog) {
    std::filesystem::copy_file(work / "start.bpn", work / "net.bpn");
    const std::string log = work / "run.log";
    const pid_t child = ::fork();
    if (child == 0) {
        // `_exit` leaves the child without running the exit handlers it shares with the test
        // program. The status 127 then fails the assertion in the parent.
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        // Opened once and then duplicated, so that both streams share one file position. Two
        // separate opens would each write from the start and overwrite the other's text.
        std::freopen(log.c_str(), "w", stdout);
        ::dup2(STDOUT_FILENO, STDERR_FILENO);
        execVelmar({"train", "train", "net.bpn", "1", "2", "--validate", "held"});
    }
    int raw = 0;
    ::waitpid(child, &raw, 0);
    // `waitpid` gives an encoded status, so a child ended by a signal has to be told from one that
    // exited with 0.
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    // The name is optional because only a file's first pass prints it; later passes print the bare
    // stamp.
    const std::regex stampLine("(Training over [ab]\\.log: )?[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}");
    const std::string baselines = " \\(answering 0: [0-9.]+, material: [0-9.]+\\)";
    // The line must end with the seconds. A pass marked as failed has a word after them and would
    // not match.
    const std::regex passLine("[ab]\\.log: pass [12]/2, 100 samples, mean error [0-9.]+" + baselines +
                              ", validation error [0-9.]+" + baselines + ", [0-9.]+ s");
    std::vector<std::string> kinds;
    for (const std::string& line : splitLines(readFile(log))) {
        if (line.rfind("Start training over 2 log files ", 0) == 0) continue;
        if (line.rfind("velmar: the best network", 0) == 0) continue;
        // How the run ends depends on whether a pass beat the figure it is measured against, so
        // either closing message is accepted.
        if (line.rfind("velmar: no pass did better on the validation positions than", 0) == 0) continue;
        // `regex_match` needs the whole line to fit, so a stamp with a piece of the other stream
        // stuck to it falls through to the failure below.
        if (std::regex_match(line, passLine)) {
            kinds.push_back("pass");
        } else if (std::regex_match(line, stampLine)) {
            kinds.push_back("stamp");
        } else {
            ADD_FAILURE() << "a line of both streams: " << line;
        }
    }
    // Each pass's time stamp, then its line on standard error.
    EXPECT_EQ(kinds, (std::vector<std::string>{"stamp", "pass", "stamp", "pass", "stamp", "pass", "stamp", "pass"}));
}

TEST_F(ValidatedRun, TheOptionsChangeNothingTheRunWritesOrReports) {
    const RunResult plain = train("plain.bpn", {});
    // Read now, because the second run writes its checkpoint to the same name.
    const std::string plainCheckpoint = readFile(work / "bpn~");
    // Options anywhere after the mode word, in either form.
    std::filesystem::copy_file(work / "start.bpn", work / "judged.bpn");
    const RunResult judged =
        runVelmar({"train", "--curve=curve.csv", "train", "judged.bpn", "--validate", "held", "2", "3"}, dir);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(judged.status, 0) << judged.err;
    EXPECT_EQ(readFile(work / "judged.bpn"), readFile(work / "plain.bpn"));
    EXPECT_EQ(readFile(work / "bpn~"), plainCheckpoint);
    // Standard error is left out of the comparison: the judged run prints its pass lines there,
    // while the plain one must print nothing.
    EXPECT_EQ(withoutTimeStamps(judged.out), withoutTimeStamps(plain.out));
    EXPECT_EQ(plain.err, "");
}

TEST_F(ValidatedRun, ACurveWithoutValidationLeavesItsColumnEmpty) {
    const RunResult run = train("net.bpn", {"--curve", "curve.csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = curveRows(readFile(work / "curve.csv"));
    ASSERT_EQ(rows.size(), 7u);
    // Column 6 is the validation error. The row keeps its place for it, so the later columns do
    // not shift.
    for (std::size_t r = 1; r < rows.size(); ++r) EXPECT_EQ(rows[r][6], "") << r;
    EXPECT_FALSE(std::filesystem::exists(work / "net.best.bpn"));
    // A second run replaces the curve.
    ASSERT_EQ(train("net.bpn", {"--curve", "curve.csv"}).status, 0);
    // Still a header and six passes; appending would have left more rows.
    EXPECT_EQ(curveRows(readFile(work / "curve.csv")).size(), 7u);
}

TEST_F(ValidatedRun, AFailedPassIsMarkedInTheCurveAndOnStandardError) {
    // A score that is not a number spoils each pass over `a.log`, while `b.log` still trains. The
    // run itself ends with status 0, unlike one in which a file cannot be read.
    writeFile(work / "train/a.log", readFile(work / "train/a.log") + startLine("nan"));
    const RunResult run = train("net.bpn", {"--validate", "held", "--curve", "curve.csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = curveRows(readFile(work / "curve.csv"));
    std::size_t failed = 0;
    for (std::size_t r = 1; r < rows.size(); ++r)
        if (rows[r][8] == "failed") {
            ++failed;
            EXPECT_EQ(rows[r][1], "a.log");
        }
    // One for each of the three epochs over `a.log`, so a failed pass does not stop the later
    // ones.
    EXPECT_EQ(failed, 3u) << readFile(work / "curve.csv");
    EXPECT_NE(run.err.find(", failed\n"), std::string::npos) << run.err;
}

TEST_F(ValidatedRun, ATieKeepsTheEarlierPassAsTheBest) {
    // With eta 0 nothing is learned: every pass gives the same figure.
    std::string flat = zeroNetworkText();
    // The nine characters of `eta: 0.35` are replaced. The rate has to come from the file, since
    // `--eta 0` is refused on the command line.
    flat.replace(flat.find("eta: 0.35"), 9, "eta: 0");
    writeFile(work / "flat.bpn", flat);
    const RunResult run =
        runVelmar({"train", "train", "flat.bpn", "1", "3", "--validate", "held", "--curve", "curve.csv"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = curveRows(readFile(work / "curve.csv"));
    ASSERT_EQ(rows.size(), 7u);
    // Checks the premise first: if the figures differed, the rest of the test would say nothing
    // about ties.
    for (std::size_t r = 2; r < rows.size(); ++r) ASSERT_EQ(rows[r][6], rows[1][6]) << "no tie at pass " << r;
    EXPECT_NE(run.err.find("of pass 1 (" + rows[1][1] + ", pass 1/3) with validation error " + rows[1][6] +
                           ", is in flat.best.bpn"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(rows[1][6], totalOfTest("flat.best.bpn"));
}

TEST_F(ValidatedRun, WhatAValidationFileLacksIsToldOnceNotEveryPass) {
    const std::string held = readFile(work / "held/held.log");
    std::string noNumber = held.substr(0, held.find('\n') + 1);
    // Swaps what stands between the brackets: in `[12]` the two characters after `[` become `M3`.
    // The position stays valid, so the line is counted for its score and not as malformed.
    noNumber.replace(noNumber.find('[') + 1, noNumber.find(']') - noNumber.find('[') - 1, "M3");
    writeFile(work / "held/held.log", held + "not a position\n" + noNumber);
    const RunResult run = train("net.bpn", {"--validate", "held"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* warning : {"held.log: 1 malformed line skipped", "held.log: 1 line whose score is no number"}) {
        std::size_t told = 0;
        // Stepping on by one after a hit keeps `find` from returning the same place for ever.
        for (std::size_t at = 0; (at = run.err.find(warning, at)) != std::string::npos; ++at) ++told;
        // The held file is read for six passes, yet each warning may appear once.
        EXPECT_EQ(told, 1u) << warning << "\n" << run.err;
    }
}

TEST_F(ValidatedRun, OneReadableFileMakesTheValidationSetUsableWhereverItIsListed) {
    // A link to nothing, listed after the readable file.
    std::filesystem::create_directory(work / "mixed");
    std::filesystem::create_symlink(work / "gone.log", work / "mixed/gone.log");
    // The readable file has to come first in the listing, so that the failing link is the last one
    // looked at and could wrongly decide for the whole directory.
    const std::string readable = goodLogListedBefore(work / "mixed", "gone.log");
    ASSERT_NE(readable, "") << "no name is listed before gone.log";
    const RunResult run = train("net.bpn", {"--validate", "mixed"});
    EXPECT_EQ(run.err.find("has no .bpnl or .log file that can be read"), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::exists(work / "net.best.bpn")) << run.err;
    // The file that cannot be read is named once, with the reason, and the
    // status tells that the run did not do all it was asked.
    EXPECT_EQ(occurrences(run.err, "velmar: mixed/gone.log: cannot be read: No such file or directory; it takes no "
                                   "part in the validation error\n"),
              1u)
        << run.err;
    EXPECT_NE(run.err.find("velmar: a file could not be read: mixed/gone.log\n"), std::string::npos) << run.err;
    // The network is trained and the best one is kept, and the status is still 1.
    EXPECT_EQ(run.status, 1) << run.err;
}

TEST_F(ValidatedRun, BadOptionsAndValidationDirectoriesAreRefusedBeforeAnythingIsWritten) {
    std::filesystem::create_directory(work / "empty");
    std::filesystem::create_directory(work / "other");
    // A directory that is not empty but holds neither kind of sample file must be refused like an
    // empty one.
    writeFile(work / "other/notes.txt", "no samples here\n");
    // `net.bpn` does not exist at the start, since the fixture only makes `start.bpn`. Each
    // refusal can therefore be checked by the absence of files. In the case of `--validate
    // --curve` the second word is an option and is not swallowed as the directory's name.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"train", "train", "net.bpn", "--validate", "missing"}, "validation directory missing"},
        {{"train", "train", "net.bpn", "--validate", "empty"}, "validation directory empty"},
        {{"train", "train", "net.bpn", "--validate", "other"}, "validation directory other"},
        {{"train", "train", "net.bpn", "--validate"}, "--validate needs a value"},
        {{"train", "train", "net.bpn", "--validate", "--curve", "c.csv"}, "--validate needs a value"},
        {{"train", "train", "net.bpn", "--curve="}, "--curve needs a value"},
        {{"train", "train", "net.bpn", "--speed", "3"}, "unknown option --speed"},
        {{"test", "held", "net.bpn", "--curve", "c.csv"}, "--curve applies to the train mode only"},
        {{"convert", "train", "--validate", "held"}, "--validate applies to the train mode only"},
        {{"create", "net.bpn", "--curve", "c.csv"}, "--curve applies to the train mode only"},
        {{"train", "train", "net.bpn", "--curve", "nodir/c.csv"}, "cannot write the curve file nodir/c.csv"},
    };
    for (const Case& c : cases) {
        const RunResult run = runVelmar(c.args, dir);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The last name is what the convert mode would have written from `train/a.log`.
        for (const char* written : {"net.bpn", "bpn~", "c.csv", "net.best.bpn", "train/a.bpnl"})
            EXPECT_FALSE(std::filesystem::exists(work / written)) << c.message << ": " << written;
    }
}

TEST(CommandLineOptions, HelpListsThemAndWordsThatAreNoModeStillGetTheUsage) {
    const RunResult help = runVelmar({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--validate DIR", "--curve FILE", "SIGINT", "--layers N,N", "--functions F", "--eta X",
                               "--alpha X", "--scale-factor X", "--init-scale X", "--seed N", "--biases F"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(runVelmar({"train", "--help"}).out, help.out);
    const RunResult usage = runVelmar({});
    EXPECT_EQ(usage.out.find("--validate"), std::string::npos) << "the bare usage text stays as it is";
    // Mode words are case-sensitive, and an option in the first place is no mode either; both get
    // the same text as no words at all.
    EXPECT_EQ(runVelmar({"Train", "--curve", "c.csv"}).out, usage.out);
    EXPECT_EQ(runVelmar({"--curve", "c.csv"}).out, usage.out);
}

// Without the `--` a directory named `--logs` would be taken for an unknown option. The separator
// itself is not among the positional words.
TEST(CommandLineOptions, DoubleDashEndsTheOptions) {
    const ParsedWords words = parse_words("train", {"--curve", "c.csv", "--", "--logs", "net.bpn"});
    EXPECT_EQ(words.error, "");
    EXPECT_EQ(words.options.curve, "c.csv");
    EXPECT_EQ(words.positional, (std::vector<std::string>{"--logs", "net.bpn"}));
}

// A `.bpn` at the very end is moved behind `.best`. Any other name gets `.best` appended, so
// `net.BPN` and `a.bpn.txt` keep their endings, and the directory part stays.
TEST(BestNetworkPath, SitsBesideTheTarget) {
    struct Case {
        const char* target;
        const char* best;
    } cases[] = {
        {"net.bpn", "net.best.bpn"},
        {"runs/net.bpn", "runs/net.best.bpn"},
        {"net", "net.best"},
        {"net.BPN", "net.BPN.best"},
        {"a.bpn.txt", "a.bpn.txt.best"},
    };
    for (const Case& c : cases) EXPECT_EQ(best_network_path(c.target), c.best) << c.target;
}

TEST(CurveRows, HoldWhatThePassGaveAndQuoteNamesThatNeedIt) {
    CurveRow row;
    row.pass = 3;
    row.file = "games, \"early\".bpnl";
    row.filePass = 2;
    row.samples = 2000;
    row.samplesSeen = 6000;
    row.trainError = 452.31849;
    row.validated = true;
    row.validationError = 1234567.0;
    row.seconds = 1.23456;
    row.status = CurveRow::Status::Failed;
    row.trainZeroError = 500.1234;
    row.trainMaterialError = 250;
    row.validationZeroError = 1e7;
    row.validationMaterialError = 0.5;
    // Errors are printed with six significant digits, so 452.31849 becomes 452.318 and 1234567
    // becomes 1.23457e+06, while seconds get three decimals. The file name is quoted for its
    // comma, and the quotes inside it are doubled.
    EXPECT_EQ(curve_row_text(row), "3,\"games, \"\"early\"\".bpnl\",2,2000,6000,452.318,1.23457e+06,1.235,failed,"
                                   "500.123,250,1e+07,0.5\n");
    // The baselines are empty where the error they stand beside is.
    row.file = "a.bpnl";
    // The error fields still hold their old numbers. It is the sample count of 0 that blanks the
    // training figures and `validated` that blanks the others, while `samples_seen` is printed as
    // before.
    row.samples = 0;
    row.validated = false;
    row.status = CurveRow::Status::Interrupted;
    // The row still has 13 fields, so a reader can go by column number.
    EXPECT_EQ(curve_row_text(row), "3,a.bpnl,2,0,6000,,,1.235,interrupted,,,,\n");
}

}  // namespace
