/*
 * Plays the pending games of a shard on a pool of engines and hands the results to the shard's
 * files. play_games checks the directory, starts one engine, and then runs a PlayRun inside
 * run_in_play_directory, which holds the lock and keeps the record. Each worker takes the next
 * pending game, plays it on its own engine and delivers it under one mutex, which also covers the
 * counts and the listener calls. Results may come in any order, so progress counts the games that
 * the files report as written, not those played.
 */
#include "gen/play/play_run.h"

#include "gen/engine/engine_pool.h"
#include "gen/play/play_directory.h"
#include "gen/play/shard_game_files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>

namespace {

ShardOfGames shardOf(const PlayRunSettings& settings) {
    return ShardOfGames{settings.games, settings.gamesPerFile, settings.shard, settings.shards, kLogEnding};
}

class PlayRun {
public:
    PlayRun(const std::string& outDir, const PlayRunSettings& settings, PlayListener& listener, EnginePool& pool)
        : settings_(settings), listener_(listener), pool_(pool), files_(outDir, shardOf(settings)) {}

    PlayOutcome run() {
        outcome_.gamesBefore = files_.gamesBefore();
        progress_.gamesToPlay = files_.pending().size();
        progress_.gamesBefore = outcome_.gamesBefore;
        started_ = std::chrono::steady_clock::now();

        // More engines than games would be idle: 8 jobs with 3 games pending become 3.
        const unsigned jobs = static_cast<unsigned>(std::min<std::uint64_t>(settings_.jobs, files_.pending().size()));
        pool_.run(jobs, [this](RestartingEngine& engine) { work(engine); });
        // The results are read here without the mutex, which relies on pool_.run() returning only
        // once the workers have finished. A write error goes first, so no outcome is returned for
        // a run whose files failed.
        if (writeError_) std::rethrow_exception(writeError_);
        outcome_.failure = pool_.failure();
        outcome_.gamesPlayed = progress_.gamesDone;
        outcome_.positions = progress_.positions;
        // A game played but not written, because the run stopped before its turn in the file came,
        // counts as left and is played again by a later run.
        outcome_.gamesLeft = files_.pending().size() - progress_.gamesDone;
        outcome_.stopped = pool_.stop_asked();
        // Files are completed as their games come in, not always in order.
        outcome_.files = files_.completed();
        std::sort(outcome_.files.begin(), outcome_.files.end());
        return outcome_;
    }

private:
    // A worker: the games still to play, one at a time, on its engine.
    void work(RestartingEngine& engine) {
        while (!pool_.halted()) {
            // Each worker gets a different index. With 3 games pending the indexes 0 to 2 are
            // played, and a worker that draws 3 or more is finished.
            const std::uint64_t next = nextPending_.fetch_add(1);
            if (next >= files_.pending().size()) break;
            const std::uint64_t game = files_.pending().at(next);
            const bool done = pool_.run_job(
                engine, [&](UciEngine& uci) { deliver(game, play_game(uci, settings_.game, settings_.seed, game)); },
                [&](const std::string& what) {
                    std::lock_guard lock(mutex_);
                    listener_.engineRestarted(game, what);
                });
            if (!done) return;
        }
    }

    void deliver(std::uint64_t game, PlayedGame played) {
        std::lock_guard lock(mutex_);
        if (played.problem.size()) listener_.gameProblem(game, played.problem);
        outcome_.unscored += played.unscored;
        try {
            // One delivery may write no game or several, as a game that comes early waits for
            // those before it; the callback runs for each one written.
            files_.deliver(game, std::move(played), [&](std::uint64_t, const PlayedGame& written) {
                ++progress_.gamesDone;
                progress_.positions += written.lines.size();
                outcome_.clamped += written.clamped;
            });
        } catch (...) {
            // The first error is kept for run() to throw again, since later ones may only follow
            // from it. Halting the pool keeps workers from taking further games.
            if (!writeError_) writeError_ = std::current_exception();
            pool_.halt();
        }
        progress_.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        listener_.progress(progress_);
    }

    const PlayRunSettings& settings_;
    PlayListener& listener_;
    EnginePool& pool_;
    // Atomic and outside the mutex, so that taking a game does not wait for another worker's
    // delivery to reach the disk.
    std::atomic<std::uint64_t> nextPending_{0};
    std::mutex mutex_;  // guards everything below
    ShardGameFiles<PlayedGame> files_;
    PlayProgress progress_;
    PlayOutcome outcome_;
    std::exception_ptr writeError_;
    std::chrono::steady_clock::time_point started_;
};

}  // namespace

PlayOutcome play_games(const std::string& outDir, const PlayRunSettings& settings, PlayListener& listener) {
    // Comes before the engine starts, so a directory with other settings is refused without
    // starting one. The check writes nothing, which lets a failed start below leave the directory
    // untouched.
    const std::uint64_t heldGames = check_play_directory(outDir, settings.record, settings.games, settings.extend);
    // One engine answers before anything is written: a wrong program leaves
    // the directory as it was.
    EnginePool pool(settings.engine, settings.stop);
    if (!pool.start_first()) {
        PlayOutcome outcome;
        outcome.stopped = true;
        return outcome;
    }
    return run_in_play_directory(outDir, settings.record, heldGames, shardOf(settings), "play", [&] {
        PlayRun run(outDir, settings, listener, pool);
        return run.run();
    });
}
