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
    ASSERT_EQ(runVelmar({"create", "net.bpn"}, work.path()).status, 0);

    for (const char* ending : {".log", ".bpnl"}) {
        if (std::string(ending) == ".bpnl") {
            ASSERT_EQ(runVelmar({"convert", "logs"}, work.path()).status, 0);
        }
        const RunResult run = runVelmar({"train", "logs", "net.bpn", "1", "2"}, work.path());
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string games = "logs/games" + std::string(ending);
        EXPECT_EQ(run.err, "velmar: " + games +
                               ": its lines look like consecutive positions of games; learned in this order they "
                               "train a network worse than one that answers 0 everywhere. Mix them first: "
                               "velmar-gen mix OUT_DIR " + games + "\n");
        EXPECT_EQ(occurrences(run.err, "shuffled"), 0u);
        // Standard output: the start, each file's line and its second pass.
        const auto lines = splitLines(run.out);
        ASSERT_EQ(lines.size(), 5u) << run.out;
        EXPECT_TRUE(endsWithStamp(lines[0], std::string("Start training over 2 ") + (ending + 1) + " files "));
        EXPECT_EQ(occurrences(run.out, "velmar"), 0u) << run.out;
    }
}

}  // namespace
