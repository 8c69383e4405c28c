/*
 * Checks how velmar reads its command line, from the helpers that turn words into values up to the
 * whole program. The first four tests call the conversion, name and listing functions directly,
 * while the last two start velmar through runVelmar and compare exit status, standard output and
 * standard error. The listing test sends its directory through normalize_directory first, because
 * a listed path is expected to be directory and name simply joined.
 */
#include "cli/shared/counts.h"
#include "test_support.h"
#include "training/directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using testing_support::runVelmar;
using testing_support::ScratchDir;

// Compared whole against standard error, so a change of wording, spacing or line breaks in the
// program's usage has to be made here too.
const char* const kUsage =
    "Usage: velmar [create|train|test|convert] log_directory/bpn_file [bpn_file] [threads] [epochs]\n"
    "--------------------------------------------------------------------------------------------------\n"
    "velmar create bpn_file\n"
    "  Create and save a new network to `bpn_file'.\n"
    "\n"
    "velmar train log_directory bpn_file [threads=1] [epochs=1]\n"
    "  Train network `bpn_file' (if doesn't exist create a new one) over `log_directory'\n"
    "  `epoch' number of times with `threads' threads and save to `bpn_file'.\n"
    "\n"
    "velmar test log_directory bpn_file [threads=1]\n"
    "  Test network `bpn_file' (if doesn't exist create a new one) over `log_directory'\n"
    "  with `threads' threads.\n"
    "\n"
    "velmar convert log_directory\n"
    "  Convert log files in directory `log_directory' to bpnl format\n"
    "  keeping log files as well.\n";

// Text without a leading number counts as 0, as atof gives it. The fraction is dropped before the
// range is judged, so "-0.5" becomes 0 while "-1" has no count. 4294967295 is the largest 32-bit
// value; one more, an infinity or a nan gives nullopt instead of wrapping.
TEST(CountConversion, ReadsAsAtofAndTruncates) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> count;
    } cases[] = {
        {"8", 8u},          {"2.9", 2u},        {"0", 0u},           {"abc", 0u},
        {"", 0u},           {"-0.5", 0u},       {"4294967295", 4294967295u},
        {"3e2", 300u},      {" 7", 7u},         {"-1", std::nullopt}, {"4294967296", std::nullopt},
        {"1e300", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"-inf", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(convert_count(c.text), c.count) << c.text;
}

// An empty name turns into the root directory "/". A backslash does not count as a slash, so "a\"
// still gets one.
TEST(DirectoryString, OneSlashIsAppendedWhenMissing) {
    EXPECT_EQ(normalize_directory(""), "/");
    EXPECT_EQ(normalize_directory("logs"), "logs/");
    EXPECT_EQ(normalize_directory("logs/"), "logs/");
    EXPECT_EQ(normalize_directory("a\\"), "a\\/");
}

TEST(NameEnding, ByteForByteAtTheEnd) {
    EXPECT_TRUE(has_ending("a.log", ".log"));
    EXPECT_TRUE(has_ending(".log", ".log"));
    EXPECT_TRUE(has_ending("x.bpnl", ".bpnl"));
    EXPECT_FALSE(has_ending("X.LOG", ".log"));
    EXPECT_FALSE(has_ending("log", ".log"));
    EXPECT_FALSE(has_ending("a.log.bak", ".log"));
    EXPECT_FALSE(has_ending(".", ".log"));
    EXPECT_FALSE(has_ending("..", ".bpnl"));
}

// The order is that of unsigned bytes: "B" (0x42), "_" (0x5f), "a" (0x61), and last the accented
// name, which starts with 0xc3. "a.log" comes before "a0.log" because "." (0x2e) is below "0"
// (0x30). Of the seven files a.log.bak is left out, hence the count of 6.
TEST(DirectoryListing, TakesNamesInTheByteOrderOfTheirNames) {
    // Made in another order than the one velmar takes them in; the file
    // system may list them in any.
    ScratchDir dir;
    for (const char* name : {"\xc3\xa9t\xc3\xa9.log", "b.log", "a.log.bak", "a.log", "_x.log", "B.log", "a0.log"})
        testing_support::writeFile(dir / name, "");
    DirectoryListing listing(normalize_directory(dir.path().string()));
    ASSERT_TRUE(listing.open());
    std::vector<std::string> names;
    listing.forEach(".log", [&names, &listing](const std::string& name, const std::string& path) {
        names.push_back(name);
        EXPECT_EQ(path, listing.directory() + name);
    });
    EXPECT_EQ(names, (std::vector<std::string>{"B.log", "_x.log", "a.log", "a0.log", "b.log", "\xc3\xa9t\xc3\xa9.log"}));
    EXPECT_EQ(listing.count(".log"), 6u);
    // A directory that cannot be read says why.
    DirectoryListing missing(normalize_directory(dir / "missing"));
    EXPECT_FALSE(missing.open());
    // Read straight after open(), since another library call in between could overwrite errno.
    EXPECT_EQ(errno, ENOENT);
}

// Mode words must match exactly, in letter case and length, and a lone "--" after create still
// leaves the file name missing.
TEST(CommandLine, ACommandLineThatIsNoneGetsTheUsageOnStandardErrorAndStatusOne) {
    struct Case {
        std::vector<std::string> args;
    } cases[] = {
        {{}}, {{"create"}}, {{"train"}}, {{"Train", "dir", "net.bpn"}}, {{"TEST", "dir", "net.bpn"}},
        {{"creat", "x"}}, {{"convertx", "dir"}}, {{"create", "--"}},
    };
    for (const auto& c : cases) {
        const auto result = runVelmar(c.args);
        EXPECT_EQ(result.status, 1) << c.args.size();
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, kUsage);
    }
    // Asked for, the usage is what the command gives: on standard output.
    const auto help = runVelmar({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind from position 0 tests for a prefix, so the help may go on after the usage text.
    EXPECT_EQ(help.out.rfind(kUsage, 0), 0u);
    EXPECT_EQ(help.err, "");
}

// The directory exists, so the count is the only thing to refuse. 1e10 is a whole number but lies
// above 4294967295.
TEST(CommandLine, BadCountsAreRefusedOnlyWhereTheyAreUsed) {
    ScratchDir dir;
    const auto threads = runVelmar({"train", dir.path().string(), "net.bpn", "-2"}, dir.path().string());
    EXPECT_EQ(threads.status, 1);
    EXPECT_EQ(threads.out, "");
    EXPECT_NE(threads.err.find("threads must be a whole number from 0 to 4294967295, not `-2'"), std::string::npos)
        << threads.err;
    const auto epochs = runVelmar({"train", dir.path().string(), "net.bpn", "1", "1e10"}, dir.path().string());
    EXPECT_EQ(epochs.status, 1);
    EXPECT_NE(epochs.err.find("epochs must be"), std::string::npos) << epochs.err;
    // Both refusals come before a network file is created.
    EXPECT_FALSE(std::filesystem::exists(dir / "net.bpn"));
}

}  // namespace
