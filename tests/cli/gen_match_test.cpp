// velmar-gen match as a user runs it: velmar-engine against Debian's
// stockfish at tiny node counts, every move of every game legal and every
// game ended as the rules or an engine's fault say; a run killed halfway
// and run again writes the same PGN as one that was never stopped, and
// shards together the same files; a wrong command line is refused.
#include "chess/position.h"
#include "chess/san.h"
#include "files/network_file.h"
#include "gen/match/pgn_game.h"
#include "net/network.h"
#include "net/network_shape.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

using testing_support::readFile;
using testing_support::runProgram;
using testing_support::ScratchDir;

// Plays matches of velmar-engine against stockfish through velmar-gen and judges them by the PGN
// and verdict files they leave. The fixture writes a network and builds the common command;
// allGames joins the numbered PGN files into one text, which checkGames replays or a test compares
// with another run's. Those comparisons rest on the fixed node limit and seed in the shared
// command. A killed or sharded match goes on in the directory it began in, while the runs it is
// compared with have their own.
const std::string kStockfish = "/usr/games/stockfish";

// Every game of a PGN text replayed: its moves legal from its FEN, its
// result the one its ending asks for.
void checkGames(const std::string& pgn, std::size_t games) {
    std::istringstream lines(pgn);
    std::size_t seen = 0;
    std::string fen, result, termination, moves;
    auto finish = [&] {
        ++seen;
        chess::Position position = *chess::Position::from_fen(fen);
        std::istringstream words(moves);
        std::string ending;
        for (std::string word; words >> word;) {
            if (word.back() == '.' || word == result) continue;
            // A comment may run over several words: for {White mates} the word is {White, getline
            // takes the rest up to the brace, and ending becomes White mates. A later comment
            // replaces an earlier one, so the last one counts as the ending.
            if (word[0] == '{') {
                std::getline(words, ending, '}');
                ending = word.substr(1) + ending;
                continue;
            }
            const chess::SanReading read = chess::read_san(position, word);
            ASSERT_EQ(read.problem, chess::SanProblem::None) << word << " in " << position.fen();
            position = position.after(read.move);
        }
        if (ending.find("mates") != std::string::npos) {
            EXPECT_TRUE(position.legal_moves().empty() && position.in_check()) << ending;
            // After mate the side to move is the mated one, so White to move means that Black won.
            EXPECT_EQ(result, position.whiteToMove ? "0-1" : "1-0");
        }
        EXPECT_NE(termination, "rules infraction") << ending;
        EXPECT_NE(termination, "emergency") << ending;
        moves.clear();
    };
    // The blank line between tags and moves finds no moves and does nothing; the one after the
    // moves ends the game. The last game needs a blank line after it too, or seen stays one short.
    for (std::string line; std::getline(lines, line);) {
        // Cuts the tag's name and its closing quote and bracket off: [Result "1-0"] has 14
        // characters, 9 before the value and 2 after it, so 14 - 11 = 3 are kept.
        if (line.rfind("[FEN \"", 0) == 0) fen = line.substr(6, line.size() - 8);
        else if (line.rfind("[Result \"", 0) == 0) result = line.substr(9, line.size() - 11);
        else if (line.rfind("[Termination \"", 0) == 0) termination = line.substr(14, line.size() - 16);
        else if (!line.empty() && line[0] != '[') moves += " " + line;
        else if (line.empty() && !moves.empty()) finish();
    }
    EXPECT_EQ(seen, games);
}

// Reads games-00000.pgn, games-00001.pgn and so on up to the first number missing. Joined in this
// order, 12 games give the same text whether they stand in one file or in three of 4.
std::string allGames(const std::string& dir) {
    std::string text;
    for (int file = 0;; ++file) {
        char name[32];
        std::snprintf(name, sizeof name, "/games-%05d.pgn", file);
        if (!std::filesystem::exists(dir + name)) break;
        text += readFile(dir + name);
    }
    return text;
}

class GenMatch : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kStockfish))
            GTEST_SKIP() << kStockfish << " is missing: scripts/install-deps.sh check installs Debian's stockfish";
        net = scratch / "net.bpn";
        ASSERT_TRUE(write_network(BPN(NetworkShape{}, 1, 21), net));
    }
    // A limit in nodes, unlike one in time, does not tie the moves to the machine's speed. Callers
    // append only how the games are filed, run in parallel or sharded, none of which may change a
    // game.
    std::vector<std::string> againstStockfish(const std::string& dir, const std::string& games) {
        return {"match", dir, "--engine1", VELMAR_ENGINE_BINARY, "--engine1-arg", net, "--engine2", kStockfish,
                "--engine2-option", "Move Overhead=0", "--nodes", "20", "--games", games, "--adjudicate", "1500:6",
                "--draw-after", "60:30:20", "--seed", "5", "--hash", "1"};
    }
    ScratchDir scratch;
    std::string net;
};

TEST_F(GenMatch, PlaysOnlyLegalMovesAgainstStockfish) {
    const std::string dir = scratch / "games";
#ifdef VELMAR_SANITIZED
    // Sanitizers slow the play down, so fewer games are played. The number must stay even, as
    // velmar-gen refuses an odd one.
    const std::size_t games = 20;
#else
    const std::size_t games = 200;
#endif
    const auto run = runProgram(VELMAR_GEN_BINARY, againstStockfish(dir, std::to_string(games)));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string pgn = allGames(dir);
    checkGames(pgn, games);
    const std::string verdict = readFile(dir + "/verdict.txt");
    EXPECT_NE(verdict.find("Games: " + std::to_string(games) + ","), std::string::npos) << verdict;
    EXPECT_NE(run.out.find(verdict), std::string::npos);
    EXPECT_NE(run.out.find("pair " + std::to_string(games / 2) + ": "), std::string::npos);
}

// Killed in the middle, the same command goes on and ends with the files
// a run never stopped writes; two shards together write them too.
TEST_F(GenMatch, AKilledMatchResumesToTheSamePgn) {
    const std::string whole = scratch / "whole";
    ASSERT_EQ(runProgram(VELMAR_GEN_BINARY, againstStockfish(whole, "12")).status, 0);
    auto withFiles = [&](std::vector<std::string> words) {
        words.insert(words.end(), {"--games-per-file", "4", "--jobs", "2"});
        return words;
    };
    const std::string wholeFiles = scratch / "whole-files";
    ASSERT_EQ(runProgram(VELMAR_GEN_BINARY, withFiles(againstStockfish(wholeFiles, "12"))).status, 0);

    const std::string killed = scratch / "killed";
    // Forked here instead of going through runProgram, because the test needs the process id to
    // kill it midway. The wait below gives up after 400 rounds of 10 ms, about 4 seconds.
    const pid_t child = ::fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        testing_support::execProgram(withFiles(againstStockfish(killed, "12")), VELMAR_GEN_BINARY);
    }
    // Killed once some game is in a file, or at once on a machine too slow for that.
    for (int wait = 0; wait < 400 && !std::filesystem::exists(killed + "/.games-00000.pgn.games") &&
                       !std::filesystem::exists(killed + "/games-00000.pgn");
         ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(child, SIGKILL);
    // Reaping the child makes sure it is gone before the same directory is used again. Its status
    // is not looked at: a match that had already ended when the signal came must pass too.
    int status = 0;
    ::waitpid(child, &status, 0);
    const auto resumed = runProgram(VELMAR_GEN_BINARY, withFiles(againstStockfish(killed, "12")));
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(allGames(killed), allGames(wholeFiles));
    EXPECT_EQ(allGames(wholeFiles), allGames(whole));
    EXPECT_EQ(readFile(killed + "/verdict.txt"), readFile(whole + "/verdict.txt"));

    const std::string sharded = scratch / "sharded";
    // The second shard runs first, so it cannot count on the first one's games being there.
    for (const char* shard : {"2/2", "1/2"}) {
        auto words = withFiles(againstStockfish(sharded, "12"));
        words.insert(words.end(), {"--shard", shard});
        ASSERT_EQ(runProgram(VELMAR_GEN_BINARY, words).status, 0);
    }
    EXPECT_EQ(allGames(sharded), allGames(whole));
    EXPECT_EQ(readFile(sharded + "/verdict.txt"), readFile(whole + "/verdict.txt"));
}

TEST_F(GenMatch, RefusesAWrongCommandLine) {
    const struct {
        std::vector<std::string> extra;
        const char* says;
    } cases[] = {
        {{}, "give the limit of every search: --nodes, --depth, --movetime or --tc"},
        {{"--nodes", "10", "--depth", "2"}, "give one limit of every search"},
        {{"--tc", "ten"}, "--tc takes BASE+INC in seconds, as 10+0.1, not `ten'"},
        {{"--nodes", "10", "--games", "7"}, "--games takes an even number"},
        {{"--nodes", "10", "--sprt", "10", "0"}, "--sprt ELO0 ELO1 needs ELO1 above ELO0"},
        {{"--nodes", "10", "--sprt", "0", "10", "0.05"}, "--sprt takes ELO0 ELO1 [ALPHA BETA]: give both ALPHA and BETA"},
        {{"--nodes", "10", "--engine3", "x"}, "unknown option --engine3"},
    };
    for (const auto& c : cases) {
        // The common words give no search limit, which is the very fault of the first case; the
        // others bring their own, so that they get as far as the fault they are about.
        std::vector<std::string> words = {"match", scratch / "refused", "--engine1", VELMAR_ENGINE_BINARY, "--engine2",
                                          kStockfish};
        words.insert(words.end(), c.extra.begin(), c.extra.end());
        const auto run = runProgram(VELMAR_GEN_BINARY, words);
        EXPECT_EQ(run.status, 1) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(scratch / "refused")) << c.says;
    }
}

}  // namespace
