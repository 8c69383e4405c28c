// A training run writes only what is its own: a curve or a best network
// whose name holds another file is refused before anything is written, two
// runs never share one checkpoint, and the end of a run says only what was
// written.
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <regex>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace testing_support;

// Runs velmar under a file-size limit of `kilobytes` KB; its standard
// error comes back through a pipe, which the limit does not cut.
RunResult runLimited(const std::vector<std::string>& args, const std::string& dir, unsigned kilobytes) {
    std::vector<std::string> words{"-c", "(ulimit -f " + std::to_string(kilobytes) +
                                             " && exec \"$0\" \"$@\") 2>&1 >/dev/null | cat >&2",
                                   VELMAR_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    return runProgram("/bin/bash", words, {dir, 0, ""});
}

class ForeignFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(work / "logs");
        std::filesystem::create_directory(work / "held");
        writeFile(work / "logs/a.log", startLine("100") + startLine("-30"));
        writeFile(work / "held/h.log", startLine("50"));
        writeFile(work / "net.bpn", zeroNetworkText());
    }
    std::string dir() const { return work.path().string(); }
    ScratchDir work;
};

TEST_F(ForeignFiles, ACurveOrBestNetworkNamedForAnotherFileIsRefusedBeforeAnythingIsWritten) {
    // Notes longer than a curve's header, so that only the header's text tells them apart.
    std::string notes;
    for (int line = 1; line <= 20; ++line) notes += "my notes, line " + std::to_string(line) + "\n";
    writeFile(work / "notes.txt", notes);
    writeFile(work / "bpn~", zeroNetworkText());
    struct Case {
        std::vector<std::string> options;
        const char* message;
    } const cases[] = {
        {{"--curve", "logs/a.log"}, "--curve logs/a.log would stand among the samples of logs/"},
        {{"--curve", "logs/new.log"}, "--curve logs/new.log would stand among the samples of logs/"},
        {{"--curve", "held/h.bpnl", "--validate", "held"}, "would stand among the samples of held"},
        {{"--curve", "./net.bpn"}, "--curve ./net.bpn names the network file trained"},
        {{"--curve", "bpn~"}, "--curve bpn~ names the checkpoint"},
        {{"--curve", "net.best.bpn", "--validate", "held"}, "names the best network's file"},
        {{"--curve", "notes.txt"}, "notes.txt: holds something else than a learning curve"},
        {{"--validate", "held"}, nullptr},  // with the best network's name taken by notes, below
    };
    for (const Case& c : cases) {
        if (!c.message) writeFile(work / "net.best.bpn", "my notes\n");
        std::vector<std::string> args{"train", "logs", "net.bpn", "1", "2"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult run = runVelmar(args, dir());
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        const std::string message = c.message ? c.message : "net.best.bpn holds something else than a network";
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        // Every file as it was; nothing trained, no checkpoint written.
        EXPECT_EQ(readFile(work / "logs/a.log"), startLine("100") + startLine("-30"));
        EXPECT_EQ(readFile(work / "net.bpn"), zeroNetworkText());
        EXPECT_EQ(readFile(work / "bpn~"), zeroNetworkText());
        EXPECT_EQ(readFile(work / "notes.txt"), notes);
        EXPECT_FALSE(std::filesystem::exists(work / "logs/new.log"));
    }
    EXPECT_EQ(readFile(work / "net.best.bpn"), "my notes\n");

    // A curve of an earlier run, and an empty file, are replaced.
    writeFile(work / "old.csv", "pass,file,file_pass,samples,samples_seen,train_error,validation_error,seconds,status\n"
                                "1,x.log,1,2,2,5,,0.001,ok\n");
    writeFile(work / "empty.csv", "");
    for (const char* curve : {"old.csv", "empty.csv"}) {
        const RunResult run = runVelmar({"train", "logs", "net.bpn", "1", "2", "--curve", curve}, dir());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(splitLines(readFile(work / curve)).size(), 3u) << curve;
    }
}

TEST_F(ForeignFiles, TwoRunsInOneDirectoryNeverShareTheCheckpoint) {
    // The first run waits on a pipe among its logs, holding the directory.
    ASSERT_EQ(::mkfifo((work / "logs/pipe.log").c_str(), 0600), 0);
    std::filesystem::remove(work / "logs/a.log");
    RunResult first;
    std::thread running([&] { first = runVelmar({"train", "logs", "net.bpn"}, dir()); });
    // Opening the pipe's writing end waits for the run to open it.
    const int pipe = ::open((work / "logs/pipe.log").c_str(), O_WRONLY);
    ASSERT_GE(pipe, 0);

    const RunResult second = runVelmar({"train", "logs", "other.bpn"}, dir());
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("another velmar train runs in this directory and keeps its checkpoint in ./bpn~"),
              std::string::npos) << second.err;
    EXPECT_EQ(second.out, "");
    EXPECT_FALSE(std::filesystem::exists(work / "other.bpn"));

    const std::string line = startLine("40");
    EXPECT_EQ(::write(pipe, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(pipe);
    running.join();
    EXPECT_EQ(first.status, 0) << first.err;
    // Once it has ended, the directory is free again.
    writeFile(work / "logs/a.log", startLine("100"));
    std::filesystem::remove(work / "logs/pipe.log");
    EXPECT_EQ(runVelmar({"train", "logs", "other.bpn"}, dir()).status, 0);
}

TEST_F(ForeignFiles, TheEndOfARunNamesOnlyWhatWasWritten) {
    // A network that learns nothing (eta 0) keeps its small file; under a
    // file-size limit that lets it through but not the whole curve, the
    // curve's last rows are missing, none in between.
    std::string still = zeroNetworkText();
    still.replace(still.find("eta: 0.35"), 9, "eta: 0");
    writeFile(work / "net.bpn", still);
    const std::uint32_t passes = 400;
    const std::vector<std::string> args{"train", "logs", "net.bpn", "1", std::to_string(passes), "--curve", "curve.csv"};
    ASSERT_EQ(runVelmar(args, dir()).status, 0);
    const std::size_t networkBytes = readFile(work / "net.bpn").size();
    ASSERT_GT(readFile(work / "curve.csv").size(), networkBytes + 4096) << "the curve must outgrow the network";
    const RunResult run = runLimited(args, dir(), static_cast<unsigned>(networkBytes / 1024 + 2));
    EXPECT_EQ(run.status, 0) << run.err;
    const auto rows = splitLines(readFile(work / "curve.csv"));
    ASSERT_GT(rows.size(), 2u);
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i].rfind(std::to_string(i) + ",a.log,", 0), 0u) << rows[i];
    const std::size_t written = rows.size() - 1;
    EXPECT_NE(run.err.find("velmar: the curve curve.csv lacks its last " + std::to_string(passes - written) +
                           " rows, from pass " + std::to_string(written + 1) + " on: they could not be written"),
              std::string::npos) << run.err;

    // The best network cannot be written at all (networks over the limit):
    // the run says so and names no file for it.
    std::filesystem::remove(work / "curve.csv");
    const RunResult noBest = runLimited({"train", "logs", "net.bpn", "1", "2", "--validate", "held"}, dir(), 1);
    EXPECT_TRUE(std::regex_search(noBest.err, std::regex("velmar: the best network by validation, of pass [12] "
                                                         "\\(a\\.log, pass [12]/2\\) with validation error [0-9.]+, "
                                                         "could not be written: .*File too large; no best network "
                                                         "was written")))
        << noBest.err;
    EXPECT_EQ(noBest.err.find(", is in net.best.bpn"), std::string::npos) << noBest.err;
    EXPECT_FALSE(std::filesystem::exists(work / "net.best.bpn"));
    // Nor could the checkpoint or the target be written: the end says the
    // target failed, and names no checkpoint this run did not write.
    EXPECT_NE(noBest.err.find("velmar: cannot write the network file net.bpn: "), std::string::npos) << noBest.err;
    EXPECT_EQ(noBest.err.find("the last successful pass is in"), std::string::npos) << noBest.err;
    // A target that cannot be written beside a checkpoint that could: the
    // end names the checkpoint, which holds the last pass's network.
    const RunResult noTarget = runVelmar({"train", "logs", "gone/net.bpn", "1", "2"}, dir());
    EXPECT_EQ(noTarget.status, 1);
    EXPECT_NE(noTarget.err.find("velmar: cannot write the network file gone/net.bpn: "), std::string::npos)
        << noTarget.err;
    EXPECT_NE(noTarget.err.find("; the network of the last successful pass is in ./bpn~\n"), std::string::npos)
        << noTarget.err;
    EXPECT_TRUE(std::filesystem::exists(work / "bpn~"));
}

}  // namespace
