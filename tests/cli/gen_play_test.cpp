// velmar-gen play and score as a user runs them, with Debian's stockfish
// at tiny node counts and a proxy of it that misbehaves on demand
// (tests/gen/fake_engine.py): every line the position the moves reached,
// scores from White's side, the same files however the games are spread
// or cut short, and engines that fail.
#include "chess/position.h"
#include "files/network_file.h"
#include "net/network.h"
#include "net/network_shape.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <set>
#include <thread>

namespace {

using namespace testing_support;

const std::string kStockfish = "/usr/games/stockfish";
const std::string kFake = std::string(VELMAR_TEST_SOURCE) + "/gen/fake_engine.py";
const std::string kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

RunResult runGen(const std::vector<std::string>& args, const std::string& workingDir) {
    return runProgram(VELMAR_GEN_BINARY, args, {workingDir, 0, ""});
}

// The options of a small run: short games at a few hundred nodes.
std::vector<std::string> smallRun(const std::string& outDir, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"play", outDir, "--engine", kStockfish, "--nodes", "200", "--games", "6",
                                     "--games-per-file", "2", "--max-plies", "40", "--seed", "5", "--jobs", "2"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::vector<std::string> throughFake(std::vector<std::string> args, const std::vector<std::string>& fakeArgs) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--engine") args[i + 1] = kFake;
    for (const std::string& word : fakeArgs) args.push_back("--engine-arg=" + word);
    return args;
}

// The visible log files of a directory and their text.
std::map<std::string, std::string> logsOf(const std::string& directory) {
    std::map<std::string, std::string> logs;
    for (const std::string& name : entriesOf(directory))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0 && name[0] != '.')
            logs[name] = readFile(directory + "/" + name);
    return logs;
}

struct LogLine {
    std::string fen;
    long score;
    std::string result;
};

LogLine parse(const std::string& line) {
    const auto open = line.find(" [");
    const auto close = line.find("] ");
    return {line.substr(0, open), std::stol(line.substr(open + 2, close - open - 2)), line.substr(close + 2)};
}

// Replays every game of the files: each starts at the start position, and
// each later line is the position a legal move reached from the line
// before. Returns the games, each as its lines.
std::vector<std::vector<LogLine>> replayGames(const std::map<std::string, std::string>& logs) {
    std::vector<std::vector<LogLine>> games;
    std::optional<chess::Position> at;
    for (const auto& [name, text] : logs)
        for (const std::string& raw : splitLines(text)) {
            const LogLine line = parse(raw);
            const auto position = chess::Position::from_fen(line.fen);
            EXPECT_TRUE(position) << raw;
            if (!position) continue;
            EXPECT_EQ(position->fen(), line.fen) << raw;
            if (line.fen == kStartFen) {
                games.emplace_back();
            } else {
                EXPECT_TRUE(at) << name << ": a game that does not begin at the start: " << raw;
                bool reached = false;
                for (const chess::Move& move : at->legal_moves()) reached |= at->after(move).fen() == line.fen;
                EXPECT_TRUE(reached) << name << ": no legal move reaches " << raw << " from " << at->fen();
            }
            if (!games.empty()) games.back().push_back(line);
            at = position;
        }
    return games;
}

bool waitFor(const std::function<bool()>& condition, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class GenPlay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::access(kStockfish.c_str(), X_OK), 0)
            << kStockfish << " is missing: scripts/install-deps.sh check installs Debian's stockfish";
    }
    // The files of the small run, played once for the tests that compare with it.
    const std::map<std::string, std::string>& reference() {
        static std::map<std::string, std::string> logs = [&] {
            ScratchDir dir;
            const RunResult run = runGen(smallRun("out"), dir.path());
            EXPECT_EQ(run.status, 0) << run.err;
            return logsOf(dir / "out");
        }();
        return logs;
    }
    ScratchDir work;
    std::string dir() const { return work.path(); }
};

TEST_F(GenPlay, EveryLineIsThePositionTheMovesReachedWithItsScoreAndResult) {
    const RunResult run = runGen(smallRun("out"), dir());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Played 6 games: " + std::to_string(occurrences(readFile(work / "out/games-00000.log") +
                                                                              readFile(work / "out/games-00001.log") +
                                                                              readFile(work / "out/games-00002.log"),
                                                                          "\n")) +
                           " positions written\nCompleted 3 files in out: games-00000.log ... games-00002.log\n");
    const auto logs = logsOf(work / "out");
    ASSERT_EQ(logs.size(), 3u);
    const auto games = replayGames(logs);
    ASSERT_EQ(games.size(), 6u);
    // Every game its own: each draws its random moves from its own number.
    std::set<std::string> distinct;
    for (const auto& game : games) {
        std::string text;
        for (const LogLine& line : game) text += line.fen + "\n";
        distinct.insert(text);
    }
    EXPECT_EQ(distinct.size(), games.size());
    for (const auto& game : games) {
        const std::string result = game.front().result;
        EXPECT_TRUE(result == "1-0" || result == "0-1" || result == "1/2-1/2" || result == "*") << result;
        for (const LogLine& line : game) EXPECT_EQ(line.result, result) << line.fen;
        const auto last = *chess::Position::from_fen(game.back().fen);
        if (last.legal_moves().empty() && last.in_check()) {
            // Checkmate: the mated side's loss, without a search.
            EXPECT_EQ(game.back().score, last.whiteToMove ? -3000 : 3000);
            EXPECT_EQ(result, last.whiteToMove ? "0-1" : "1-0");
        } else if (result == "*") {
            EXPECT_EQ(game.size(), 41u);  // the ply limit: 40 plies, 41 positions
        }
    }
    // Nothing but the files, the run's record and its lock is left.
    EXPECT_EQ(entriesOf(work / "out"), (std::vector<std::string>{".velmar-gen-play", ".velmar-gen-play-1-of-1.lock",
                                                                 "games-00000.log", "games-00001.log",
                                                                 "games-00002.log"}));
    // velmar takes the files as they are.
    const RunResult convert = runProgram(VELMAR_BINARY, {"convert", "out"}, {dir(), 0, ""});
    EXPECT_EQ(convert.status, 0) << convert.err;
}

TEST_F(GenPlay, TheSameFilesWhateverTheProcessesOrTheShardsUnderGnuParallel) {
    const RunResult one = runGen(smallRun("one", {"--jobs", "1"}), dir());
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(logsOf(work / "one"), reference());
    // An engine whose lines end in CR LF, as on Windows, says the same.
    const RunResult crlf = runGen(throughFake(smallRun("crlf"), {"--crlf"}), dir());
    ASSERT_EQ(crlf.status, 0) << crlf.err;
    EXPECT_EQ(logsOf(work / "crlf"), reference());
    // Three machines' worth, run by GNU parallel as by --sshlogin on a cluster.
    std::string command = "parallel --halt now,fail=1 '" + std::string(VELMAR_GEN_BINARY) + " play shard{} --engine " +
                          kStockfish + " --nodes 200 --games 6 --games-per-file 2 --max-plies 40 --seed 5 --jobs 1" +
                          " --shard {}/3 >/dev/null' ::: 1 2 3";
    ASSERT_EQ(std::system(("cd " + dir() + " && " + command).c_str()), 0);
    std::map<std::string, std::string> joined;
    for (const char* shard : {"shard1", "shard2", "shard3"})
        for (auto& [name, text] : logsOf(work / shard)) EXPECT_TRUE(joined.emplace(name, text).second) << name;
    EXPECT_EQ(joined, reference());
}

TEST_F(GenPlay, AKilledOrStoppedRunGoesOnToTheSameFiles) {
    // One engine: a game at a time, so that the kept games can be seen
    // before the run ends.
    const std::vector<std::string> args = smallRun("out", {"--jobs", "1"});
    for (const int signal : {SIGKILL, SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        std::filesystem::remove_all(work / "out");
        const pid_t child = ::fork();
        if (child == 0) {
            if (::chdir(dir().c_str()) != 0) ::_exit(127);
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            execProgram(args, VELMAR_GEN_BINARY);
        }
        // Stopped once the first game is kept, while the second is played.
        EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(work / "out/.games-00000.log.games"); }));
        ::kill(child, signal);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (signal != SIGKILL) {
            EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        }
        // Only whole files are visible, each one of the run's.
        for (const auto& [name, text] : logsOf(work / "out")) EXPECT_EQ(text, reference().at(name)) << name;
        // A kill in the middle of a write leaves half a line after the whole games.
        const std::string partial = work / "out/.games-00000.log.partial";
        if (signal == SIGKILL && std::filesystem::exists(partial))
            writeFile(partial, readFile(partial) + "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1 [2");
        // Running again, the second time with --resume alone.
        const RunResult again = signal == SIGKILL ? runGen(args, dir()) : runGen({"play", "out", "--resume"}, dir());
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_NE(again.out.find("Went on after"), std::string::npos) << again.out;
        EXPECT_EQ(logsOf(work / "out"), reference());
    }
}

TEST_F(GenPlay, ShowsItsProgressOnATerminalAndLeavesTheLineClear) {
    const RunResult run = runVelmarOnTerminal(smallRun("out", {"--games", "2"}), dir(), VELMAR_GEN_BINARY);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("\r\033[Kplaying: 2 of 2 games, "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" positions/s, "), std::string::npos) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - 4), "\r\033[K") << run.err;
    EXPECT_EQ(run.out.substr(0, 14), "Played 2 games");
}

TEST_F(GenPlay, ADirectoryKeepsItsRunsSettings) {
    ASSERT_EQ(runGen(smallRun("out", {"--games", "2"}), dir()).status, 0);
    const RunResult other = runGen(smallRun("out", {"--games", "2", "--seed", "6"}), dir());
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("`seed 5' there, `seed 6' now"), std::string::npos) << other.err;
    // Run again with the same settings: nothing is left to play.
    const RunResult same = runGen(smallRun("out", {"--games", "2"}), dir());
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_NE(same.out.find("Went on after 2 games written before\nPlayed 0 games"), std::string::npos) << same.out;
    // A directory of logs of another kind is not written into.
    std::filesystem::create_directory(work / "logs");
    writeFile(work / "logs/mine.log", kStartFen + " [0]\n");
    const RunResult logs = runGen(smallRun("logs"), dir());
    EXPECT_EQ(logs.status, 1);
    EXPECT_NE(logs.err.find("already holds mine.log"), std::string::npos) << logs.err;
    const RunResult nothing = runGen({"play", "empty", "--resume"}, dir());
    EXPECT_EQ(nothing.status, 1);
    EXPECT_NE(nothing.err.find("empty holds no run to resume"), std::string::npos) << nothing.err;
    // While a run waits for its engine, a second one in its directory is
    // refused and leaves the first one's record as it is; the first,
    // stopped before any game, then leaves nothing behind.
    const pid_t busy = ::fork();
    if (busy == 0) {
        if (::chdir(dir().c_str()) != 0) ::_exit(127);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execProgram(throughFake(smallRun("busy", {"--jobs", "1", "--timeout", "60"}), {"--hang-at", "1"}), VELMAR_GEN_BINARY);
    }
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(work / "busy/.velmar-gen-play"); }));
    const RunResult second = runGen(smallRun("busy"), dir());
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("busy: another velmar-gen play is writing these games now"), std::string::npos) << second.err;
    EXPECT_NE(readFile(work / "busy/.velmar-gen-play").find("engine " + kFake), std::string::npos);
    ::kill(busy, SIGTERM);
    int status = 0;
    ::waitpid(busy, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_TRUE(entriesOf(work / "busy").empty());
}

TEST_F(GenPlay, ARunOfMoreGamesGoesOnFromTheGamesThere) {
    // Three games: file 0 holds two, file 1 one, both complete.
    ASSERT_EQ(runGen(smallRun("out", {"--games", "3"}), dir()).status, 0);
    struct Case {
        std::vector<std::string> more;
        const char* told;
    };
    const Case refused[] = {
        {{"--games", "2"}, "out: holds a run of 3 games, more than the 2 asked for"},
        {{"--games", "6"}, "out: holds a run of 3 games, not 6; add --resume to play more games there"},
        {{"--games", "6", "--resume", "--seed", "6"}, "`seed 5' there, `seed 6' now"},
    };
    for (const Case& c : refused) {
        const RunResult run = runGen(smallRun("out", c.more), dir());
        EXPECT_EQ(run.status, 1) << c.told;
        EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
    }
    // File 1 is given its second game, and the rest follow: the files of
    // one run of six games.
    const RunResult more = runGen({"play", "out", "--resume", "--games", "6"}, dir());
    ASSERT_EQ(more.status, 0) << more.err;
    EXPECT_NE(more.out.find("Went on after 3 games written before\nPlayed 3 games"), std::string::npos) << more.out;
    EXPECT_EQ(logsOf(work / "out"), reference());
}

TEST_F(GenPlay, ScoresAreWhitesAndMatesAreBounded) {
    const auto args = smallRun("out", {"--games", "2"});
    // The proxy makes every score 100 for the side to move.
    const RunResult cp = runGen(throughFake(args, {"--score", "cp 100"}), dir());
    ASSERT_EQ(cp.status, 0) << cp.err;
    for (const auto& game : replayGames(logsOf(work / "out")))
        for (const LogLine& line : game) {
            const auto position = *chess::Position::from_fen(line.fen);
            if (position.legal_moves().empty()) continue;
            EXPECT_EQ(line.score, position.whiteToMove ? 100 : -100) << line.fen;
        }
    // Every search finds a mate for the side to move.
    const RunResult mate = runGen(throughFake(smallRun("mates", {"--games", "2", "--mate-score", "700"}), {"--score", "mate 3"}), dir());
    ASSERT_EQ(mate.status, 0) << mate.err;
    for (const auto& game : replayGames(logsOf(work / "mates")))
        for (const LogLine& line : game) {
            const auto position = *chess::Position::from_fen(line.fen);
            if (!position.legal_moves().empty()) {
                EXPECT_EQ(line.score, position.whiteToMove ? 700 : -700) << line.fen;
            }
        }
    const RunResult skipped =
        runGen(throughFake(smallRun("skipped", {"--games", "2", "--skip-mates"}), {"--score", "mate 3"}), dir());
    ASSERT_EQ(skipped.status, 0) << skipped.err;
    for (const auto& [name, text] : logsOf(work / "skipped")) EXPECT_EQ(text, "") << name;
}

// Games of fixed moves, the engine's moves from the first ply on: each
// ends by the rule it reaches, with its result on every line.
TEST_F(GenPlay, GamesEndByTheRulesTheyReachWithTheirResults) {
    const std::string foolsMate = "f2f3,e7e5,g2g4,d8h4";
    const std::string knightsOutAndBack = "g1f3,g8f6,f3g1,f6g8,g1f3,g8f6,f3g1,f6g8,g1f3,g8f6";
    struct Case {
        const char* name;
        std::string moves;
        std::vector<std::string> more;
        std::size_t lines;
        const char* result;
        long lastScore;
    };
    const Case cases[] = {
        // White is mated after four plies: the last line holds the mate score against White.
        {"mate", foolsMate, {}, 5, "0-1", -3000},
        // --skip-mates leaves out the mate, and only the mate.
        {"mate-skipped", foolsMate, {"--skip-mates"}, 4, "0-1", 0},
        // The start position a third time after exactly 8 plies.
        {"repetition", knightsOutAndBack, {}, 9, "1/2-1/2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> more = {"--games", "1", "--jobs", "1", "--random-plies", "0:0"};
        more.insert(more.end(), c.more.begin(), c.more.end());
        const RunResult run = runGen(throughFake(smallRun(c.name, more), {"--moves", c.moves}), dir());
        ASSERT_EQ(run.status, 0) << run.err;
        const auto games = replayGames(logsOf(work / c.name));
        ASSERT_EQ(games.size(), 1u);
        ASSERT_EQ(games[0].size(), c.lines);
        for (const LogLine& line : games[0]) EXPECT_EQ(line.result, c.result) << line.fen;
        EXPECT_EQ(games[0].back().score, c.lastScore);
    }
    // The ply that ends the mate game, on the board the engine was told of.
    EXPECT_EQ(replayGames(logsOf(work / "mate"))[0].back().fen,
              "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");

    // A run of more games goes on with --skip-mates from the directory's record.
    const RunResult more = runGen({"play", "mate-skipped", "--resume", "--games", "2"}, dir());
    ASSERT_EQ(more.status, 0) << more.err;
    const auto games = replayGames(logsOf(work / "mate-skipped"));
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[1].size(), 4u);
}

TEST_F(GenPlay, AdjudicationEndsAGameWhenOneSideLeadsLongEnough) {
    // The proxy gives White a lead of 500 in every position.
    const RunResult decided =
        runGen(throughFake(smallRun("decided", {"--games", "2", "--adjudicate", "400:3"}), {"--white-ahead", "500"}), dir());
    ASSERT_EQ(decided.status, 0) << decided.err;
    const auto games = replayGames(logsOf(work / "decided"));
    ASSERT_EQ(games.size(), 2u);
    for (const auto& game : games) {
        EXPECT_EQ(game.size(), 3u);
        for (const LogLine& line : game) {
            EXPECT_EQ(line.score, 500) << line.fen;
            EXPECT_EQ(line.result, "1-0") << line.fen;
        }
    }
    // A lead below the bound decides nothing.
    const RunResult open =
        runGen(throughFake(smallRun("open", {"--games", "2", "--adjudicate", "600:3"}), {"--white-ahead", "500"}), dir());
    ASSERT_EQ(open.status, 0) << open.err;
    for (const auto& game : replayGames(logsOf(work / "open"))) EXPECT_GT(game.size(), 3u);
}

TEST_F(GenPlay, RandomMovesAndEngineOptionsReachTheGames) {
    // Every move drawn at random: other games than the engine's, legal all
    // the same (replayGames checks every move).
    const RunResult random = runGen(smallRun("random", {"--random-rate", "1"}), dir());
    ASSERT_EQ(random.status, 0) << random.err;
    const auto logs = logsOf(work / "random");
    EXPECT_EQ(replayGames(logs).size(), 6u);
    EXPECT_NE(logs, reference());
    // The engine is set up as asked, on one thread, with a new game each time.
    const std::string sent = work / "sent.txt";
    const RunResult options = runGen(throughFake(smallRun("options", {"--games", "2", "--jobs", "1", "--hash", "16",
                                                                      "--option", "Skill Level=3"}),
                                                 {"--log", sent}),
                                     dir());
    ASSERT_EQ(options.status, 0) << options.err;
    const std::string log = readFile(sent);
    for (const char* line : {"setoption name Threads value 1\n", "setoption name Hash value 16\n",
                             "setoption name Skill Level value 3\n"})
        EXPECT_EQ(occurrences(log, line), 1u) << line << log;
    EXPECT_EQ(occurrences(log, "ucinewgame\n"), 2u) << log;
    EXPECT_LT(log.find("setoption name Skill Level"), log.find("ucinewgame")) << log;
}

TEST_F(GenPlay, AnEngineThatFailsOnceIsStartedAgainAndTheGameReplayed) {
    struct Case {
        const char* fault;
        const char* told;
        const char* timeout;
    };
    const Case cases[] = {
        {"--crash-at", "was killed by signal 9", "120"},
        {"--exit-at", "exited with status 3", "120"},
        {"--hang-at", "gave no answer in time", "10"},
        // Lines that are no answer do not put the deadline off.
        {"--chatter-at", "gave no answer in time", "3"},
        {"--garbage-at", "answered `bestmove ?\?\?', which is no move", "120"},
        {"--bad-score-at", "printed a score that is no number", "120"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        std::filesystem::remove_all(work / "out");
        std::filesystem::remove(work / "once");
        const RunResult run =
            runGen(throughFake(smallRun("out", {"--timeout", c.timeout}), {c.fault, "30", "--once", work / "once"}), dir());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("it is started again and game"), std::string::npos) << run.err;
        EXPECT_EQ(logsOf(work / "out"), reference());
    }
    // Failures far apart, each after games played well, never end the run:
    // every engine process dies at its 15th search, games of 10 plies take
    // 11, so each game after the first is played once more by a new engine.
    const auto shortGames = smallRun("steady", {"--jobs", "1", "--max-plies", "10"});
    ASSERT_EQ(runGen(shortGames, dir()).status, 0);
    const RunResult often = runGen(throughFake(smallRun("often", {"--jobs", "1", "--max-plies", "10"}), {"--crash-at", "15"}), dir());
    ASSERT_EQ(often.status, 0) << often.err;
    EXPECT_GE(occurrences(often.err, "it is started again"), 3u) << often.err;
    EXPECT_EQ(logsOf(work / "often"), logsOf(work / "steady"));
}

TEST_F(GenPlay, AnEngineThatKeepsFailingEndsTheRunWithItsName) {
    struct Case {
        std::vector<std::string> fake;  // empty: an engine that does not exist
        const char* told;
    };
    const Case cases[] = {
        {{"--crash-at", "3"}, "was killed by signal 9 (Killed) (3 times in a row)"},
        {{"--hang-at", "1", "--timeout-hint"}, "gave no answer in time (3 times in a row)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        std::filesystem::remove_all(work / "out");
        // Only the engine that hangs is given a short time; the others are
        // slow to start on a loaded machine.
        std::vector<std::string> fake = c.fake;
        const bool hangs = !fake.empty() && fake.back() == "--timeout-hint";
        if (hangs) fake.pop_back();
        auto args = throughFake(smallRun("out", {"--timeout", hangs ? "2" : "120"}), fake);
        const RunResult run = runGen(args, dir());
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("the same command goes on from there"), std::string::npos) << run.err;
        EXPECT_TRUE(logsOf(work / "out").empty());
        // No game was written: the directory keeps no settings, and a
        // corrected command starts there.
        EXPECT_TRUE(entriesOf(work / "out").empty()) << run.err;
    }
    const RunResult corrected = runGen(smallRun("out", {"--games", "2"}), dir());
    EXPECT_EQ(corrected.status, 0) << corrected.err;
}

TEST_F(GenPlay, AProgramThatIsNoEngineIsNamedBeforeAnythingIsWritten) {
    struct Case {
        std::vector<std::string> args;
        std::string told;
    };
    const Case cases[] = {
        {throughFake(smallRun("out"), {"--refuse"}),
         "velmar-gen: the engine " + kFake + " --refuse does not speak UCI: it exited with status 1 before answering "
         "`uci' with `uciok'\n"},
        // A program that reads and never answers: named after the limit of
        // the first answer, not after three timeouts of searches.
        {smallRun("out", {"--engine", "/bin/cat"}),
         "velmar-gen: the engine /bin/cat does not speak UCI: it did not answer `uci' with `uciok' within 10 s\n"},
        {smallRun("out", {"--engine", "/no/such/engine"}),
         "velmar-gen: the engine /no/such/engine cannot be started: No such file or directory\n"},
        {throughFake({"score", "in.txt", "scored.log", "--engine", kStockfish}, {"--refuse"}),
         "velmar-gen: the engine " + kFake + " --refuse does not speak UCI: it exited with status 1 before answering "
         "`uci' with `uciok'\n"},
    };
    writeFile(work / "in.txt", kStartFen + "\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        const RunResult run = runGen(c.args, dir());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.told);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(entriesOf(dir()), std::vector<std::string>{"in.txt"});
    }
}

TEST_F(GenPlay, AnIllegalMoveEndsItsGameAndKeepsThePositionsBefore) {
    // The 12th search of each engine process answers a1a1.
    const RunResult run = runGen(throughFake(smallRun("out", {"--jobs", "1", "--games", "2"}), {"--illegal-at", "12"}), dir());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("velmar-gen: game 0: the engine played `a1a1', which is not a legal move in "), std::string::npos)
        << run.err;
    const auto games = replayGames(logsOf(work / "out"));
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0].size(), 12u);
    EXPECT_EQ(games[0].back().result, "*");
}

// velmar-engine as play's engine, a network made at random standing for a
// trained one: its games written as any engine's are, the network given as
// the engine's argument or by its EvalFile option alike, and the option
// that makes it count material reaching it too.
TEST(GenPlayVelmarEngine, PlaysTheGamesOfANetworkGivenEitherWay) {
    ScratchDir work;
    const std::string net = work / "net.bpn";
    ASSERT_TRUE(write_network(BPN(NetworkShape::forEncoding(InputEncoding::PieceSquare), 1, 21), net));
    // A depth limit, so that every search ends on a whole iteration with
    // its score, and every position of the games is written.
    auto play = [&](const std::string& out, const std::vector<std::string>& engine) {
        std::vector<std::string> args = {"play", out, "--engine", VELMAR_ENGINE_BINARY};
        args.insert(args.end(), engine.begin(), engine.end());
        for (const char* word : {"--depth", "2", "--games", "2", "--max-plies", "30", "--seed", "5", "--jobs", "2"})
            args.push_back(word);
        const RunResult run = runGen(args, work.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        return logsOf(work / out);
    };
    const auto byArgument = play("argument", {"--engine-arg", net});
    const auto games = replayGames(byArgument);
    ASSERT_EQ(games.size(), 2u);
    std::set<long> scores;
    for (const auto& game : games)
        for (const LogLine& line : game) {
            EXPECT_LE(std::labs(line.score), 3000) << line.fen;
            scores.insert(line.score);
        }
    EXPECT_GT(scores.size(), 10u) << "the network's scores vary from position to position";

    EXPECT_EQ(play("option", {"--option", "EvalFile=" + net}), byArgument);

    // Counting material, every score is a sum of piece values.
    const auto material = play("material", {"--engine-arg", net, "--option", "Eval=material"});
    const auto materialGames = replayGames(material);
    ASSERT_EQ(materialGames.size(), 2u);
    for (const auto& game : materialGames)
        for (const LogLine& line : game) EXPECT_EQ(line.score % 100, 0) << line.fen;
}

class GenScore : public GenPlay {};

TEST_F(GenScore, ScoresEveryFormOfLineInOrderAndNamesTheRest) {
    writeFile(work / "in.txt",
              "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm e4; id \"start\";\n"
              "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1 [9999]\n"
              "\n"
              "this is no position\n"
              "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3\n"
              "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\n");
    const RunResult run = runGen(throughFake({"score", "in.txt", "out.log", "--engine", kStockfish, "--nodes", "200"},
                                             {"--score", "cp 100"}),
                                 dir());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "velmar-gen: in.txt:4: placement: 1 rank, not 8; left out\n");
    EXPECT_EQ(run.out, "Scored 4 of 5 lines into out.log; 1 held no position\n");
    const std::string scored = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 [100]\n"
                               "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1 [-100]\n";
    const std::string mated = "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3 [-3000]\n";  // White is mated
    const std::string stalemate = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1 [0]\n";
    EXPECT_EQ(readFile(work / "out.log"), scored + mated + stalemate);
    // --skip-mates leaves out the mate, and only the mate; the log just
    // written is replaced.
    const RunResult skipped = runGen(throughFake({"score", "in.txt", "out.log", "--engine", kStockfish, "--nodes", "200",
                                                  "--skip-mates"},
                                                 {"--score", "cp 100"}),
                                     dir());
    ASSERT_EQ(skipped.status, 0) << skipped.err;
    EXPECT_EQ(skipped.out, "Scored 3 of 5 lines into out.log; 1 held no position; 1 mates left out\n");
    EXPECT_EQ(readFile(work / "out.log"), scored + stalemate);
}

TEST_F(GenScore, NamesWhatIsWrongWithALineAndWhatItWroteOtherwise) {
    struct Case {
        const char* line;
        const char* told;  // on standard error after "in.txt:N: "
        const char* written;  // nothing when the line is left out
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1", "placement: 7 ranks, not 8; left out", nullptr},
        {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "placement: rank 6 holds 9 squares, not 8; left out", nullptr},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQXBNR w KQkq - 0 1", "placement: `X' is no piece; left out", nullptr},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQQBNR w kq - 0 1", "placement: 0 white kings, not 1; left out", nullptr},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNP w kq - 0 1", "placement: a pawn on rank 1; left out", nullptr},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1", "side to move: `x', not w or b; left out", nullptr},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQxq - 0 1",
         "castling: `KQxq' holds a letter other than K, Q, k and q; left out", nullptr},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3 0 1",
         "en passant: `e3' is not on rank 6, where a pawn of Black passes; left out", nullptr},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e6 0 1",
         "en passant: `e6', but no pawn has just moved two squares past it; left out", nullptr},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - -5 1",
         "clocks: the half-move clock `-5' is no count of plies; left out", nullptr},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0",
         "clocks: the move number `0' is no number from 1; left out", nullptr},
        {"4k3/8/8/8/8/8/8/r3K3 b - - 0 1", "the side that has just moved, White, stands in check; left out", nullptr},
        // Castling rights whose rook has left its corner are dropped, and said.
        {"rnbqkbn1/pppppppr/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         "castling rights `KQkq' written as `KQq': a king or rook has left its square",
         "rnbqkbn1/pppppppr/8/8/8/8/PPPPPPPP/RNBQKBNR w KQq - 0 1 [100]"},
        // An EPD line's missing clocks are no change.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm e4;", nullptr,
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 [100]"},
    };
    std::string in, err, written;
    std::size_t changed = 0, left = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        in += std::string(cases[i].line) + "\n";
        if (cases[i].told) err += "velmar-gen: in.txt:" + std::to_string(i + 1) + ": " + cases[i].told + "\n";
        if (cases[i].written) written += std::string(cases[i].written) + "\n";
        changed += cases[i].told && cases[i].written;
        left += !cases[i].written;
    }
    writeFile(work / "in.txt", in);
    const RunResult run = runGen(throughFake({"score", "in.txt", "out.log", "--engine", kStockfish, "--nodes", "200"},
                                             {"--score", "cp 100"}),
                                 dir());
    ASSERT_EQ(run.status, 0) << run.err;
    // Beyond ten of a kind, only the count.
    EXPECT_EQ(run.err, err.substr(0, err.find("velmar-gen: in.txt:11:")) +
                           err.substr(err.find("velmar-gen: in.txt:13:")) + "velmar-gen: in.txt: 12 lines left out in all\n");
    EXPECT_EQ(run.out, "Scored " + std::to_string(std::size(cases) - left) + " of " + std::to_string(std::size(cases)) +
                           " lines into out.log; " + std::to_string(left) + " held no position; " +
                           std::to_string(changed) + " written otherwise than it stands\n");
    EXPECT_EQ(readFile(work / "out.log"), written);
}

TEST_F(GenScore, ReplacesOnlyAnEmptyOutputOrALog) {
    writeFile(work / "in.txt", kStartFen + "\n");
    writeFile(work / "notes.txt", "my notes\n");
    writeFile(work / "old.log", kStartFen + " [12]\n");
    writeFile(work / "empty.log", "");
    const std::vector<std::string> engine = {"--engine", kStockfish, "--nodes", "200"};
    auto score = [&](const std::string& out) {
        std::vector<std::string> args = {"score", "in.txt", out};
        args.insert(args.end(), engine.begin(), engine.end());
        return runGen(args, dir());
    };
    // Refused before any engine starts.
    const std::string sent = work / "sent.txt";
    const RunResult notes = runGen(throughFake({"score", "in.txt", "notes.txt", "--engine", kStockfish}, {"--log", sent}), dir());
    EXPECT_FALSE(std::filesystem::exists(sent));
    EXPECT_EQ(notes.status, 1);
    EXPECT_EQ(notes.err, "velmar-gen: notes.txt: holds something else than log lines, which velmar-gen score does not "
                         "replace; give the output a new name\n");
    EXPECT_EQ(readFile(work / "notes.txt"), "my notes\n");
    const RunResult input = score("in.txt");
    EXPECT_EQ(input.status, 1) << "a FEN is no log line";
    for (const char* out : {"old.log", "empty.log"}) {
        const RunResult run = score(out);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readFile(work / out).rfind(kStartFen + " [", 0), 0u) << readFile(work / out);
    }
}

TEST_F(GenScore, TheSameScoresWhateverTheJobsAndNothingWrittenOnFailure) {
    const auto lines = splitLines(readFile(testData("positions.log")));
    std::string text;
    for (std::size_t i = 0; i < 150 && i < lines.size(); ++i) text += lines[i] + "\n";
    writeFile(work / "in.log", text);
    // What a killed run left beside an output: removed by the next run.
    writeFile(work / ".out2.log.velmar-99999999-a1b2c3", "half a run");
    std::string outputs[2];
    for (int jobs : {1, 2}) {
        const std::string out = "out" + std::to_string(jobs) + ".log";
        const RunResult run = runGen({"score", "in.log", out, "--engine", kStockfish, "--nodes", "200", "--jobs",
                                      std::to_string(jobs)},
                                     dir());
        ASSERT_EQ(run.status, 0) << run.err;
        outputs[jobs - 1] = readFile(work / out);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(occurrences(outputs[0], "\n"), 150u);
    // An engine that dies at its 3rd search every time: no output, no temporary.
    const RunResult failed = runGen(throughFake({"score", "in.log", "bad.log", "--engine", kStockfish, "--nodes", "200"},
                                                {"--crash-at", "3"}),
                                    dir());
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("(3 times in a row); nothing was written to bad.log"), std::string::npos) << failed.err;
    EXPECT_FALSE(std::filesystem::exists(work / "bad.log"));
    EXPECT_EQ(entriesOf(dir()), (std::vector<std::string>{"in.log", "out1.log", "out2.log"}));
}

}  // namespace
