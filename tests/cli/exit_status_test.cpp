// The exit status tells a script what happened: 0 only when a mode did all
// it was asked, 1 when any part of it failed, each failure named on standard
// error with the system's reason.
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace testing_support;

// Fills a scratch directory before a run.
using Setup = std::function<void(const std::string& dir)>;

// Two samples with targets 35 and -20. Against a network that answers 0 the mean error is (35 +
// 20) / 2 = 27.5, the total expected of the test mode below.
void goodLog(const std::string& dir) { writeFile(dir + "/logs/good.log", startLine("35") + startLine("-20")); }

// A link to a file that does not exist: the directory lists the name, but opening it fails with
// "No such file or directory". Unlike a file with its read permission removed, this also fails for
// the superuser.
void lostLog(const std::string& dir) {
    std::filesystem::create_symlink(dir + "/nowhere.log", dir + "/logs/lost.log");
}

// One row for both tables below. The rows are filled by position, so the order of the fields must
// not change without changing every row.
struct Case {
    const char* what;
    // Left empty by rows that need nothing in logs.
    Setup setup;
    std::vector<std::string> args;
    int status;
    std::string err;         // a part of standard error
    std::string out;         // a part of standard output ("" for none expected)
    bool networkWritten;     // whether net.bpn exists afterwards
};

// A failure in one part does not undo the rest. With one unreadable log, convert still reaches its
// end line, and train still saves what it learned from good.log, though both end with 1. The
// network is held back only when nothing was learned at all: every pass failed, no file was found,
// or the files had no line to learn from.
TEST(ExitStatus, FailuresEndWithOneAndSayWhy) {
    const Case cases[] = {
        {"no mode", {}, {}, 1, "Usage: velmar [create|train|test|convert]", "", false},
        {"an unknown mode", {}, {"trian", "logs", "net.bpn"}, 1, "Usage: velmar", "", false},
        {"a mode word alone", {}, {"create"}, 1, "Usage: velmar", "", false},
        {"a mode in other letter case", {}, {"Train", "logs", "net.bpn"}, 1, "Usage: velmar", "", false},
        {"no bpn_file", goodLog, {"train", "logs"}, 1, "velmar: train needs a bpn_file after the log_directory\nUsage:",
         "", false},
        {"convert: a log that cannot be read",
         [](const std::string& dir) { goodLog(dir); lostLog(dir); },
         {"convert", "logs"}, 1, "velmar: logs/lost.log: cannot be read: No such file or directory; not converted",
         "End of converting", false},
        {"convert: a log that is a directory",
         [](const std::string& dir) { goodLog(dir); std::filesystem::create_directory(dir + "/logs/folder.log"); },
         {"convert", "logs"}, 1, "velmar: logs/folder.log: cannot be read: Is a directory; not converted", "", false},
        {"convert: a .bpnl that cannot be written",
         [](const std::string& dir) { goodLog(dir); std::filesystem::create_directory(dir + "/logs/good.bpnl"); },
         {"convert", "logs"}, 1, "velmar: cannot write logs/good.bpnl", "", false},
        {"test: a file that cannot be read",
         [](const std::string& dir) { goodLog(dir); lostLog(dir); },
         {"test", "logs", "zero.bpn"}, 1,
         "velmar: logs/lost.log: cannot be read: No such file or directory; it has no error to report and takes no "
         "part in the total",
         "Mean error over lost.log: none\n", false},
        {"test: an empty file",
         [](const std::string& dir) { goodLog(dir); writeFile(dir + "/logs/empty.log", ""); },
         {"test", "logs", "zero.bpn"}, 1, "velmar: logs/empty.log: holds no line that can be scored",
         "Mean error over empty.log: none\n", false},
        {"test: a file of malformed lines only",
         [](const std::string& dir) { goodLog(dir); writeFile(dir + "/logs/junk.log", "not a position\n\n"); },
         {"test", "logs", "zero.bpn"}, 1, "velmar: logs/junk.log: 2 malformed lines skipped",
         "Mean error over junk.log: none\n", false},
        {"test: nothing at all to test", {}, {"test", "logs", "zero.bpn"}, 1, "holds no .bpnl or .log file",
         "Total mean error: none\n", false},
        {"train: a file that cannot be read",
         [](const std::string& dir) { goodLog(dir); lostLog(dir); },
         {"train", "logs", "net.bpn"}, 1,
         "velmar: logs/lost.log: cannot be read: No such file or directory; the pass failed", "", true},
        {"train: every pass failed",
         [](const std::string& dir) { writeFile(dir + "/logs/nan.log", startLine("nan")); },
         {"train", "logs", "net.bpn", "1", "2"}, 1, "every pass failed", "", false},
        {"train: nothing to train", {}, {"train", "logs", "net.bpn"}, 1, "nothing was trained; net.bpn is not written",
         "", false},
        {"train: files without a line to learn",
         [](const std::string& dir) { writeFile(dir + "/logs/empty.log", ""); },
         {"train", "logs", "net.bpn"}, 1, "no sample was learned", "", false},
    };
    // Each row starts from a fresh directory, so a net.bpn found at the end was written by this
    // very run.
    for (const Case& c : cases) {
        ScratchDir work;
        const std::string dir = work.path().string();
        // Made before the setup runs, because the setups put their files into it.
        std::filesystem::create_directory(work / "logs");
        // Has a name other than net.bpn, so that the network handed to the test mode is not
        // mistaken for one that was written.
        writeFile(work / "zero.bpn", zeroNetworkText());
        // Calling an empty std::function throws, so rows without a setup are passed over.
        if (c.setup) c.setup(dir);
        const RunResult result = runVelmar(c.args, dir);
        EXPECT_EQ(result.status, c.status) << c.what << "\n" << result.err;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << c.what << "\n" << result.err;
        // An empty text is found in any string and would check nothing, so such rows ask instead
        // that the usage did not land on standard output. Other output, such as the progress of
        // train, is allowed.
        if (c.out.empty())
            EXPECT_EQ(result.out.find("Usage"), std::string::npos) << c.what << "\n" << result.out;
        else
            EXPECT_NE(result.out.find(c.out), std::string::npos) << c.what << "\n" << result.out;
        EXPECT_EQ(std::filesystem::exists(work / "net.bpn"), c.networkWritten) << c.what;
    }
}

// An empty directory is judged by mode: convert has done all it was asked and ends with 0, whereas
// the table above has test and train end with 1. Asking for 0 epochs is no failure either: the
// network is saved untrained, and the report line for good.log still appears.
TEST(ExitStatus, RunsThatDidAllTheyWereAskedEndWithZero) {
    const Case cases[] = {
        {"help", {}, {"--help"}, 0, "", "Usage: velmar", false},
        {"create", {}, {"create", "net.bpn"}, 0, "", "", true},
        {"convert", goodLog, {"convert", "logs"}, 0, "", "End of converting", false},
        {"test", goodLog, {"test", "logs", "zero.bpn"}, 0, "", "Total mean error: 27.5\n", false},
        {"train", goodLog, {"train", "logs", "net.bpn"}, 0, "", "Training over good.log", true},
        {"train, no pass asked for", goodLog, {"train", "logs", "net.bpn", "1", "0"}, 0, "", "Training over good.log: ",
         true},
        {"convert, nothing to convert", {}, {"convert", "logs"}, 0, "", "Start converting 0 files", false},
    };
    // The preparation is the same as for the failures, so the two tables differ only in what the
    // rows ask for.
    for (const Case& c : cases) {
        ScratchDir work;
        const std::string dir = work.path().string();
        std::filesystem::create_directory(work / "logs");
        writeFile(work / "zero.bpn", zeroNetworkText());
        if (c.setup) c.setup(dir);
        const RunResult result = runVelmar(c.args, dir);
        EXPECT_EQ(result.status, 0) << c.what << "\n" << result.err;
        // The create row expects no particular text; its empty string is found at position 0 and
        // passes.
        EXPECT_NE(result.out.find(c.out), std::string::npos) << c.what << "\n" << result.out;
        // Only the create and train rows leave a net.bpn; convert and test must not make one.
        EXPECT_EQ(std::filesystem::exists(work / "net.bpn"), c.networkWritten) << c.what;
    }
}

}  // namespace
