#include "gen/score/score_positions.h"

#include "files/atomic_file.h"
#include "gen/engine/restarting_engine.h"
#include "gen/gen_error.h"
#include "gen/position_score.h"
#include "gen/score/fen_line.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Line {
    std::uint64_t number;
    std::string text;
};

struct Block {
    std::uint64_t index = 0;
    std::vector<Line> lines;
    std::uint64_t bytesRead = 0;  // of the input, after this block
};

struct ScoredLine {
    std::uint64_t number;
    std::optional<std::string> out;  // the log line, or nothing when left out
    bool malformed = false, mate = false, unscored = false, clamped = false;
};

class ScoreRun {
public:
    ScoreRun(const std::string& inPath, const std::string& outPath, const ScoreRunSettings& settings,
             ScoreListener& listener)
        : inPath_(inPath), outPath_(outPath), settings_(settings), listener_(listener) {}

    ScoreOutcome run() {
        in_.open(inPath_, std::ios::binary);
        if (!in_) throw_file_error(inPath_, "cannot be read");
        struct stat status;
        if (::stat(inPath_.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) throw GenError(inPath_ + ": is a directory");
        bytesTotal_ = S_ISREG(status.st_mode) ? static_cast<std::uint64_t>(status.st_size) : 0;
        // The scores go to a hidden temporary beside OUT, which takes OUT's
        // name only when every line is scored; one that a killed run left
        // is removed here.
        output_ = std::make_unique<AtomicFile>(outPath_);
        if (!output_->open()) throw GenError(output_->error());

        std::vector<std::thread> workers;
        for (unsigned j = 0; j < std::max(1u, settings_.jobs); ++j)
            workers.emplace_back([this] {
                work();
                ++workersDone_;
            });
        while (workersDone_.load() < workers.size()) {
            if (settings_.stop && settings_.stop->load() != 0) halt();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (std::thread& worker : workers) worker.join();

        outcome_.stopped = settings_.stop && settings_.stop->load() != 0;
        const bool whole = !outcome_.stopped && outcome_.failure.empty() && !error_;
        if (!whole) {
            output_.reset();  // and its temporary with it
            if (error_) std::rethrow_exception(error_);
            return outcome_;
        }
        if (!output_->commit()) throw GenError(output_->error());
        return outcome_;
    }

private:
    void halt() {
        std::lock_guard lock(writeMutex_);
        haltLocked();
    }

    // With the write lock held: the workers stop, the engines' waits end.
    void haltLocked() {
        halt_ = true;
        haltFlag_ = 1;
        turn_.notify_all();
    }

    bool halted() {
        std::lock_guard lock(writeMutex_);
        return halt_;
    }

    // The next block of the input, or nothing at its end.
    std::optional<Block> nextBlock() {
        std::lock_guard lock(readMutex_);
        Block block;
        block.index = blocks_;
        std::string text;
        while (block.lines.size() < settings_.blockLines && std::getline(in_, text)) {
            ++lineNumber_;
            if (!text.empty() && text.back() == '\r') text.pop_back();
            if (text.find_first_not_of(" \t") == std::string::npos) continue;
            block.lines.push_back({lineNumber_, text});
        }
        if (in_.bad()) {
            std::lock_guard writeLock(writeMutex_);
            if (!error_) error_ = std::make_exception_ptr(GenError(inPath_ + ": cannot be read"));
            haltLocked();
            return std::nullopt;
        }
        if (block.lines.empty()) return std::nullopt;
        const auto at = in_.tellg();
        block.bytesRead = at >= 0 ? static_cast<std::uint64_t>(at) : bytesTotal_;
        ++blocks_;
        return block;
    }

    std::vector<ScoredLine> scoreBlock(UciEngine& engine, const Block& block) {
        engine.newGame();
        std::vector<ScoredLine> scored;
        for (const Line& line : block.lines) {
            ScoredLine result{line.number, std::nullopt};
            const auto position = position_of_line(line.text);
            if (!position) {
                result.malformed = true;
            } else if (position->legal_moves().empty()) {
                const bool mate = position->in_check();
                result.mate = mate;
                if (!(mate && settings_.skipMates))
                    result.out = position->fen() + " [" +
                                 std::to_string(score_without_moves(mate, position->whiteToMove, settings_.mateScore)) +
                                 "]";
            } else {
                const SearchResult search = engine.search(position->fen(), {});
                if (!search.score) {
                    result.unscored = true;
                } else {
                    const LogScore score = log_score(*search.score, position->whiteToMove, settings_.mateScore);
                    result.mate = score.mate;
                    if (!(result.mate && settings_.skipMates)) {
                        result.out = position->fen() + " [" + std::to_string(score.value) + "]";
                        result.clamped = score.clamped;
                    }
                }
            }
            scored.push_back(std::move(result));
        }
        return scored;
    }

    void work() {
        RestartingEngine engine(settings_.engine, &haltFlag_);
        while (!halted()) {
            std::optional<Block> block = nextBlock();
            if (!block) return;
            std::vector<ScoredLine> scored;
            const auto outcome = engine.run([&](UciEngine& uci) { scored = scoreBlock(uci, *block); },
                                            [&](const std::string& what) {
                                                std::lock_guard lock(writeMutex_);
                                                listener_.engineRestarted(what);
                                            });
            if (outcome == RestartingEngine::Outcome::GaveUp) giveUp(engine.failure());
            if (outcome != RestartingEngine::Outcome::Done) return;
            write(*block, scored);
        }
    }

    void giveUp(const std::string& what) {
        std::lock_guard lock(writeMutex_);
        if (outcome_.failure.empty()) outcome_.failure = what;
        haltLocked();
    }

    // Writes a block's lines when the blocks before it are written.
    void write(const Block& block, const std::vector<ScoredLine>& scored) {
        std::unique_lock lock(writeMutex_);
        turn_.wait(lock, [&] { return halt_ || written_ == block.index; });
        if (halt_) return;
        for (const ScoredLine& line : scored) {
            ++outcome_.linesRead;
            if (line.malformed) {
                ++outcome_.malformed;
                listener_.malformedLine(line.number);
            }
            if (line.unscored) ++outcome_.unscored;
            if (line.clamped) ++outcome_.clamped;
            if (line.mate && !line.out) ++outcome_.mates;
            if (!line.out) continue;
            const std::string text = *line.out + "\n";
            if (std::fwrite(text.data(), 1, text.size(), output_->stream()) != text.size()) {
                if (!error_)
                    try {
                        throw_file_error(outPath_, "cannot be written");
                    } catch (...) {
                        error_ = std::current_exception();
                    }
                haltLocked();
                return;
            }
            ++outcome_.written;
        }
        ++written_;
        listener_.progress(outcome_.linesRead, block.bytesRead, bytesTotal_);
        turn_.notify_all();
    }

    const std::string& inPath_;
    const std::string& outPath_;
    const ScoreRunSettings& settings_;
    ScoreListener& listener_;
    std::ifstream in_;
    std::uint64_t bytesTotal_ = 0;
    std::unique_ptr<AtomicFile> output_;

    std::mutex readMutex_;
    std::uint64_t blocks_ = 0;
    std::uint64_t lineNumber_ = 0;

    std::mutex writeMutex_;
    std::condition_variable turn_;
    std::uint64_t written_ = 0;
    bool halt_ = false;
    std::atomic<int> haltFlag_{0};  // what the engines' waits look at
    std::atomic<std::size_t> workersDone_{0};
    ScoreOutcome outcome_;
    std::exception_ptr error_;
};

}  // namespace

ScoreOutcome score_positions(const std::string& inPath, const std::string& outPath, const ScoreRunSettings& settings,
                             ScoreListener& listener) {
    ScoreRun run(inPath, outPath, settings, listener);
    return run.run();
}
