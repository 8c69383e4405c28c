// `velmar train` warns, once per file, of lines that come in the order of
// games, and only of them; standard output stays as it always was.
#include "batch_output.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using batch_output::endsWithStamp;

TEST(GameOrderWarning, NamesTheGameOrderedFileOncePerRunInBothForms) {
    ScratchDir work;
    std::filesystem::create_directory(work / "logs");
    std::filesystem::copy_file(testData("games-ordered.log"), work / "logs/games.log");
    std::filesystem::copy_file(testData("positions.log"), work / "logs/shuffled.log");
    // A network of its own seed: drawn from the current second, every run
    // of the test would train another one.
    const RunResult created = runVelmar({"create", "net.bpn", "--seed", "1"}, work.path());
    ASSERT_EQ(created.status, 0) << created.err;

    for (const char* ending : {".log", ".bpnl"}) {
        if (std::string(ending) == ".bpnl") {
            const RunResult converted = runVelmar({"convert", "logs"}, work.path());
            ASSERT_EQ(converted.status, 0) << converted.out << converted.err;
        }
        const RunResult run = runVelmar({"train", "logs", "net.bpn", "1", "2"}, work.path());
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string games = "logs/games" + std::string(ending);
        EXPECT_EQ(run.err, "velmar: " + games +
                               ": its lines look like consecutive positions of games; learned in this order they "
                               "train a network worse than one that answers 0 everywhere. Mix them first: "
                               "velmar-gen mix OUT_DIR " + games + "\n");
        EXPECT_EQ(occurrences(run.err, "shuffled"), 0u) << run.err;
        // Standard output: the start, each file's line and its second pass.
        const auto lines = splitLines(run.out);
        ASSERT_EQ(lines.size(), 5u) << run.out;
        EXPECT_TRUE(endsWithStamp(lines[0], std::string("Start training over 2 ") + (ending + 1) + " files ")) << run.out;
        EXPECT_EQ(occurrences(run.out, "velmar"), 0u) << run.out;
    }
}

}  // namespace
