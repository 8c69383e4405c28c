/*
 * Plays a match's pending games on worker threads, each with its own two engines, and writes the
 * verdict of the whole directory. MatchRun first tallies the games already there, then the workers
 * take games from a shared counter, play them without the lock and deliver them under it. Delivery
 * reports the games written, which feed the tally and may settle the SPRT. A stop, a settled SPRT,
 * an engine that cannot start and a write error all go through halt_, which the engines are given
 * too. Once the workers have joined, the directory is tallied again for the verdict.
 */
#include "gen/match/match_run.h"

#include "files/atomic_file.h"
#include "gen/engine/engine_failure.h"
#include "gen/gen_error.h"
#include "gen/match/match_openings.h"
#include "gen/match/match_settings.h"
#include "gen/match/pgn_game.h"
#include "gen/output_directory.h"
#include "gen/play/play_directory.h"
#include "gen/play/shard_game_files.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kCommand = "match";
constexpr const char* kPgn = kPgnEnding;

// A file that cannot be opened reads as empty, which tallyFiles relies on to fall back from the
// hidden file to the visible one.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Adds every game of the directory's files, complete or under way.
void tallyFiles(const std::string& outDir, std::uint64_t games, std::uint64_t gamesPerFile, MatchTallier& tallier) {
    // Only the two counts are given, not a shard, because the files of every shard are to be read.
    const std::uint64_t fileCount = ShardOfGames{games, gamesPerFile}.fileCount();
    for (std::uint64_t index = 0; index < fileCount; ++index) {
        // A hidden file under way holds every game of its visible one too,
        // when that was reopened to be given more.
        std::string text = readWhole(outDir + "/" + partial_game_file_name(index, kPgn));
        if (text.empty()) text = readWhole(outDir + "/" + game_file_name(index, kPgn));
        // Rounds count from 1 and games from 0, so round 5 is game 4. Rounds outside this run's
        // number of games are left out.
        for (const PgnResult& game : pgn_results(text))
            if (game.round >= 1 && game.round <= games) tallier.add(game.round - 1, game.result);
    }
}

// A played game as its file gets it: the PGN text, one line (GameFile ends
// every line itself), and its result for the tally.
struct Finished {
    std::vector<std::string> lines;
    std::string result;
};

ShardOfGames shardOf(const MatchRunSettings& settings) {
    return ShardOfGames{settings.games, settings.gamesPerFile, settings.shard, settings.shards, kPgn};
}

class MatchRun {
public:
    // Members are built in the order they are declared, so an unusable openings file throws before
    // files_ is set up.
    MatchRun(const std::string& outDir, const MatchRunSettings& settings, MatchListener& listener)
        : outDir_(outDir), settings_(settings), listener_(listener),
          openings_(settings.openingsFile.empty()
                        ? MatchOpenings::random(settings.seed, settings.randomPliesLeast, settings.randomPliesMost)
                        : MatchOpenings::fromFile(settings.openingsFile)),
          files_(outDir, shardOf(settings)) {}

    MatchOutcome run() {
        outcome_.gamesBefore = files_.gamesBefore();
        // Every game written before, of any shard, counts.
        tallyDirectory();
        if (!decided()) {
            // No more workers than games to play; with none pending, no thread starts.
            const unsigned jobs = static_cast<unsigned>(std::min<std::uint64_t>(settings_.jobs, files_.pending().size()));
            std::vector<std::thread> workers;
            for (unsigned j = 0; j < jobs; ++j)
                workers.emplace_back([this] {
                    work();
                    ++workersDone_;
                });
            // The engines watch halt_, not the caller's stop flag, so this thread passes a stop on
            // to them, within about 20 ms, until every worker is done.
            while (workersDone_.load() < jobs) {
                if (stopAsked()) halt_ = 1;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            for (std::thread& worker : workers) worker.join();
        }
        // Raised only after the join, as destroying a thread that can still be joined would end
        // the program.
        if (writeError_) std::rethrow_exception(writeError_);
        outcome_.gamesLeft = files_.pending().size() - outcome_.gamesPlayed;
        outcome_.stopped = stopAsked();
        // Taken before the directory is read again, so it tells whether the tally this run kept
        // crossed a bound; the verdict may count further games from other shards.
        outcome_.decided = decided();
        // The verdict of the whole directory: other shards' games too.
        tallyDirectory();
        outcome_.tally = tallier_.tally();
        outcome_.verdict = verdict_text(outcome_.tally, settings_.sprt, settings_.names[0], settings_.names[1]);
        AtomicFile verdict(outDir_ + "/" + kVerdictFile);
        if (!verdict.open() || std::fputs(outcome_.verdict.c_str(), verdict.stream()) < 0 || !verdict.commit())
            throw GenError(verdict.error().empty() ? outDir_ + "/" + kVerdictFile + ": cannot be written" : verdict.error());
        return outcome_;
    }

private:
    // Relaxed order is enough, as only the flag's own value is used.
    bool stopAsked() const { return settings_.stop && settings_.stop->load(std::memory_order_relaxed) != 0; }

    // Reads the tally without locking: workers call it with mutex_ held, and run() calls it only
    // while no worker runs.
    bool decided() const {
        return settings_.sprt && sprt_state(tallier_.tally(), *settings_.sprt).decision != SprtDecision::Continue;
    }

    void tallyDirectory() {
        // Starts from an empty tally, so the second reading does not count games twice.
        tallier_ = MatchTallier{};
        tallyFiles(outDir_, settings_.games, settings_.gamesPerFile, tallier_);
    }

    // Starts the engines a worker lacks; false when one cannot be run.
    bool ready(std::array<std::unique_ptr<UciEngine>, 2>& engines) {
        // `e` is the first or second engine of the settings, not a colour. Engines still there
        // from the last game are kept.
        for (int e = 0; e < 2; ++e) {
            if (engines[e]) continue;
            try {
                engines[e] = std::make_unique<UciEngine>(settings_.engines[e], &halt_);
            } catch (const EngineStopped&) {
                return false;
            } catch (const EngineFailure& failure) {
                std::lock_guard lock(mutex_);
                // The first failure is the one reported; halting stops the other workers as well.
                if (outcome_.failure.empty()) outcome_.failure = "the engine " + settings_.names[e] + " " + failure.what();
                halt_ = 1;
                return false;
            }
        }
        return true;
    }

    void work() {
        std::array<std::unique_ptr<UciEngine>, 2> engines;  // the first engine's and the second's
        while (!halt_.load()) {
            // The atomic step gives each index to one worker, so no game is played twice in this
            // run.
            const std::uint64_t next = nextPending_.fetch_add(1);
            if (next >= files_.pending().size()) break;
            if (!ready(engines)) return;
            // Games 6 and 7 both take opening 3: the first engine is White in game 6 and Black in
            // game 7.
            const std::uint64_t game = files_.pending().at(next);
            // The first engine is White in the even game of a pair.
            const int white = game % 2 == 0 ? 0 : 1;
            MatchedGame played;
            try {
                played = play_match_game({engines[white].get(), engines[1 - white].get()}, openings_.fen(game / 2),
                                         settings_.game);
            } catch (const EngineStopped&) {
                // The unfinished game is not delivered, so it still counts among those left.
                return;
            }
            // `failed` goes by colour and `engines` by engine. In game 7 a failure of White resets
            // engines[1]; ready() then starts a new one before this worker's next game.
            for (int side = 0; side < 2; ++side)
                if (played.failed[side]) engines[side == 0 ? white : 1 - white].reset();
            deliver(game, played, white);
        }
    }

    // Holds the lock throughout, so files, tally and outcome change together and the listener is
    // called by one worker at a time.
    void deliver(std::uint64_t game, const MatchedGame& played, int white) {
        std::lock_guard lock(mutex_);
        if (played.termination != "normal" && played.termination != "adjudication")
            listener_.gameProblem(game, played.ending);
        std::string pgn = pgn_text(played, game, settings_.names[white], settings_.names[1 - white]);
        pgn.pop_back();  // GameFile ends every line itself
        try {
            // The callback is told the number of the game written, which need not be the one
            // delivered here, since files are kept in game order. Counting belongs in it for that
            // reason.
            files_.deliver(game, Finished{{std::move(pgn)}, played.result}, [&](std::uint64_t number, const Finished& written) {
                ++outcome_.gamesPlayed;
                if (tallier_.add(number, written.result)) {
                    listener_.pairDone(number / 2, tallier_.tally());
                    if (decided()) halt_ = 1;
                }
            });
        } catch (...) {
            // An exception leaving a thread would end the program, so the first one is kept for
            // run() to throw again.
            if (!writeError_) writeError_ = std::current_exception();
            halt_ = 1;
        }
    }

    // References, as are the next two: the caller's objects must outlive the run.
    const std::string& outDir_;
    const MatchRunSettings& settings_;
    MatchListener& listener_;
    const MatchOpenings openings_;
    std::atomic<std::uint64_t> nextPending_{0};
    std::atomic<int> halt_{0};
    std::atomic<unsigned> workersDone_{0};
    std::mutex mutex_;  // guards everything below, written by the workers as they deliver games
    ShardGameFiles<Finished> files_;
    MatchTallier tallier_;
    MatchOutcome outcome_;
    std::exception_ptr writeError_;
};

}  // namespace

MatchTally tally_match_directory(const std::string& outDir, std::uint64_t games, std::uint64_t gamesPerFile) {
    MatchTallier tallier;
    tallyFiles(outDir, games, gamesPerFile, tallier);
    return tallier.tally();
}

MatchOutcome play_match(const std::string& outDir, const MatchRunSettings& settings, MatchListener& listener) {
    // Settings are checked before the directory is touched.
    if (const std::string problem = match_settings_problem(settings); !problem.empty()) throw GenError(problem);
    // A match of more games goes on from the games there: game k is the
    // same game whatever their number.
    const std::uint64_t heldGames = check_play_directory(outDir, settings.record, settings.games, true, kCommand);
    return run_in_play_directory(outDir, settings.record, heldGames, shardOf(settings), kCommand, [&] {
        MatchRun run(outDir, settings, listener);
        return run.run();
    });
}
