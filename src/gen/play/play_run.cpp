#include "gen/play/play_run.h"

#include "gen/engine/engine_pool.h"
#include "gen/gen_error.h"
#include "gen/output_directory.h"
#include "gen/play/game_file.h"
#include "gen/play/play_directory.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The games a run has to play, in order, kept as runs of numbers so that a
// run of millions of games takes no memory for them.
class PendingGames {
public:
    void add(std::uint64_t first, std::uint64_t end) {
        if (first == end) return;
        starts_.push_back(size_);
        firsts_.push_back(first);
        size_ += end - first;
    }
    std::uint64_t size() const { return size_; }
    // The index-th game to play (index < size()).
    std::uint64_t at(std::uint64_t index) const {
        const std::size_t run = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), index) - starts_.begin()) - 1;
        return firsts_[run] + (index - starts_[run]);
    }

private:
    std::vector<std::uint64_t> starts_;  // the index of each run's first game
    std::vector<std::uint64_t> firsts_;  // each run's first game
    std::uint64_t size_ = 0;
};

struct OpenFile {
    std::uint64_t nextGame;  // the next game to append
    std::uint64_t endGame;   // one past its last game
    std::unique_ptr<GameFile> file;
};

class PlayRun {
public:
    PlayRun(const std::string& outDir, const PlayRunSettings& settings, PlayListener& listener, EnginePool& pool)
        : outDir_(outDir), settings_(settings), listener_(listener), pool_(pool) {}

    PlayOutcome run() {
        const std::uint64_t fileCount = (settings_.games + settings_.gamesPerFile - 1) / settings_.gamesPerFile;
        for (std::uint64_t index = settings_.shard - 1; index < fileCount; index += settings_.shards) {
            const std::uint64_t first = index * settings_.gamesPerFile;
            const std::uint64_t end = std::min(settings_.games, first + settings_.gamesPerFile);
            if (GameFile::complete(outDir_, index)) {
                outcome_.gamesBefore += end - first;
                GameFile::forgetRecord(outDir_, index);  // left by a run killed as it completed the file
                continue;
            }
            const std::uint64_t held = GameFile::resume(outDir_, index);
            outcome_.gamesBefore += held;
            files_[index] = OpenFile{first + held, end, nullptr};
            pending_.add(first + held, end);
        }
        // Files whose games were all written before a stop: only their renaming is left.
        for (auto it = files_.begin(); it != files_.end();) {
            if (it->second.nextGame != it->second.endGame) {
                ++it;
                continue;
            }
            publish(it->first, it->second);
            it = files_.erase(it);
        }
        progress_.gamesToPlay = pending_.size();
        progress_.gamesBefore = outcome_.gamesBefore;
        started_ = std::chrono::steady_clock::now();

        const unsigned jobs = static_cast<unsigned>(std::min<std::uint64_t>(settings_.jobs, pending_.size()));
        pool_.run(jobs, [this](RestartingEngine& engine) { work(engine); });
        if (writeError_) std::rethrow_exception(writeError_);
        outcome_.failure = pool_.failure();
        outcome_.gamesPlayed = progress_.gamesDone;
        outcome_.positions = progress_.positions;
        outcome_.gamesLeft = pending_.size() - progress_.gamesDone;
        outcome_.stopped = pool_.stop_asked();
        // Files are completed as their games come in, not always in order.
        std::sort(outcome_.files.begin(), outcome_.files.end());
        return outcome_;
    }

private:
    // A worker: the games still to play, one at a time, on its engine.
    void work(RestartingEngine& engine) {
        while (!pool_.halted()) {
            const std::uint64_t next = nextPending_.fetch_add(1);
            if (next >= pending_.size()) break;
            const std::uint64_t game = pending_.at(next);
            const bool done = pool_.run_job(
                engine, [&](UciEngine& uci) { deliver(game, play_game(uci, settings_.game, settings_.seed, game)); },
                [&](const std::string& what) {
                    std::lock_guard lock(mutex_);
                    listener_.engineRestarted(game, what);
                });
            if (!done) return;
        }
    }

    // Keeps a played game until the games before it in its file are
    // written, then writes every game that can be.
    void deliver(std::uint64_t game, PlayedGame played) {
        std::lock_guard lock(mutex_);
        if (played.problem.size()) listener_.gameProblem(game, played.problem);
        outcome_.unscored += played.unscored;
        finished_.emplace(game, std::move(played));
        try {
            for (auto it = files_.begin(); it != files_.end();) {
                OpenFile& open = it->second;
                for (auto ready = finished_.find(open.nextGame); ready != finished_.end();
                     ready = finished_.find(open.nextGame)) {
                    if (!open.file)
                        open.file = std::make_unique<GameFile>(outDir_, it->first,
                                                               open.nextGame - it->first * settings_.gamesPerFile);
                    open.file->append(ready->second.lines);
                    ++progress_.gamesDone;
                    progress_.positions += ready->second.lines.size();
                    outcome_.clamped += ready->second.clamped;
                    finished_.erase(ready);
                    ++open.nextGame;
                }
                if (open.nextGame == open.endGame) {
                    publish(it->first, open);
                    it = files_.erase(it);
                } else {
                    ++it;
                }
            }
        } catch (...) {
            if (!writeError_) writeError_ = std::current_exception();
            pool_.halt();
        }
        progress_.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        listener_.progress(progress_);
    }

    void publish(std::uint64_t index, OpenFile& open) {
        if (!open.file) open.file = std::make_unique<GameFile>(outDir_, index, open.nextGame - index * settings_.gamesPerFile);
        open.file->publish();
        outcome_.files.push_back(game_file_name(index));
    }

    const std::string& outDir_;
    const PlayRunSettings& settings_;
    PlayListener& listener_;
    EnginePool& pool_;
    PendingGames pending_;
    std::atomic<std::uint64_t> nextPending_{0};
    std::mutex mutex_;
    std::map<std::uint64_t, OpenFile> files_;
    std::map<std::uint64_t, PlayedGame> finished_;
    PlayProgress progress_;
    PlayOutcome outcome_;
    std::exception_ptr writeError_;
    std::chrono::steady_clock::time_point started_;
};

}  // namespace

namespace {

// The games of the shard's files in a run of `games`.
template <class EachFile>
void forEachFile(const PlayRunSettings& settings, std::uint64_t games, const EachFile& each) {
    const std::uint64_t fileCount = (games + settings.gamesPerFile - 1) / settings.gamesPerFile;
    for (std::uint64_t index = settings.shard - 1; index < fileCount; index += settings.shards) {
        const std::uint64_t first = index * settings.gamesPerFile;
        each(index, first, std::min(games, first + settings.gamesPerFile));
    }
}

}  // namespace

PlayOutcome play_games(const std::string& outDir, const PlayRunSettings& settings, PlayListener& listener) {
    const std::uint64_t heldGames = check_play_directory(outDir, settings.record, settings.games, settings.extend);
    // One engine answers before anything is written: a wrong program leaves
    // the directory as it was.
    EnginePool pool(settings.engine, settings.stop);
    if (!pool.start_first()) {
        PlayOutcome outcome;
        outcome.stopped = true;
        return outcome;
    }
    if (heldGames == 0) prepare_output_directory(outDir);
    // Taken before the record is touched: a run refused here leaves the
    // running one's record and lock as they are.
    ShardLock lock(outDir, settings.shard, settings.shards);
    const std::string lockName = shard_lock_name(settings.shard, settings.shards);
    try {
        if (heldGames != 0 && heldGames < settings.games) {
            // The complete files that the games added make longer are
            // reopened before the record says that there are more games.
            forEachFile(settings, heldGames, [&](std::uint64_t index, std::uint64_t firstGame, std::uint64_t held) {
                if (held < std::min(settings.games, firstGame + settings.gamesPerFile) && GameFile::complete(outDir, index))
                    GameFile::reopen(outDir, index, held - firstGame);
            });
        }
        if (heldGames < settings.games) write_play_record(outDir, settings.record);
        PlayRun run(outDir, settings, listener, pool);
        PlayOutcome outcome = run.run();
        if (outcome.gamesBefore + outcome.gamesPlayed == 0) forget_play_record_without_games(outDir, lockName);
        return outcome;
    } catch (...) {
        forget_play_record_without_games(outDir, lockName);
        throw;
    }
}
