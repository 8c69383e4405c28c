#include "gen/score/score_positions.h"

#include "files/atomic_file.h"
#include "gen/engine/engine_pool.h"
#include "gen/gen_error.h"
#include "gen/position_score.h"
#include "gen/score/fen_line.h"

#include <cstdlib>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <sys/stat.h>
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
    std::uint64_t number = 0;
    std::optional<std::string> out;  // the log line, or nothing when left out
    bool malformed = false, mate = false, unscored = false, clamped = false;
    std::string problem;  // of a malformed line
    std::string change;   // of a position written otherwise than it stands
};

// Whether a line is a log line: a position, then its score in brackets.
bool isLogLine(const std::string& line) {
    const auto open = line.find('[');
    const auto close = line.find(']', open);
    if (open == std::string::npos || close == std::string::npos || close == open + 1) return false;
    char* end = nullptr;
    const std::string score = line.substr(open + 1, close - open - 1);
    std::strtod(score.c_str(), &end);
    return end == score.c_str() + score.size() && position_of_line(line).has_value();
}

// Refuses an output that holds anything but log lines, judged by its first
// lines: a name mistyped for another file must not cost the user that file.
void checkReplaceable(const std::string& outPath) {
    struct stat status;
    if (::stat(outPath.c_str(), &status) != 0) return;
    const std::string refused = outPath + ": holds something else than log lines, which velmar-gen score does not "
                                          "replace; give the output a new name";
    if (S_ISDIR(status.st_mode)) throw GenError(outPath + ": is a directory");
    if (!S_ISREG(status.st_mode)) throw GenError(refused);
    std::ifstream held(outPath, std::ios::binary);
    if (!held) throw_file_error(outPath, "cannot be read");
    // The first 64 KiB: the whole lines in them, or the one line they begin.
    std::string head(std::size_t{64} << 10, '\0');
    held.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(held.gcount()));
    if (head.size() == (std::size_t{64} << 10) && head.rfind('\n') != std::string::npos) head.resize(head.rfind('\n'));
    std::istringstream lines(head);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        if (!isLogLine(line)) throw GenError(refused);
    }
}

class ScoreRun {
public:
    ScoreRun(const std::string& inPath, const std::string& outPath, const ScoreRunSettings& settings,
             ScoreListener& listener)
        : inPath_(inPath), outPath_(outPath), settings_(settings), listener_(listener), pool_(settings.engine, settings.stop) {
        // A halt wakes the workers that wait for their turn to write.
        pool_.on_halt([this] {
            std::lock_guard lock(writeMutex_);
            halt_ = true;
            turn_.notify_all();
        });
    }

    ScoreOutcome run() {
        in_.open(inPath_, std::ios::binary);
        if (!in_) throw_file_error(inPath_, "cannot be read");
        struct stat status;
        if (::stat(inPath_.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) throw GenError(inPath_ + ": is a directory");
        bytesTotal_ = S_ISREG(status.st_mode) ? static_cast<std::uint64_t>(status.st_size) : 0;
        checkReplaceable(outPath_);
        // One engine answers before anything is written.
        if (!pool_.start_first()) {
            outcome_.stopped = true;
            return outcome_;
        }
        // The scores go to a hidden temporary beside OUT, which takes OUT's
        // name only when every line is scored; one that a killed run left
        // is removed here.
        output_ = std::make_unique<AtomicFile>(outPath_);
        if (!output_->open()) throw GenError(output_->error());

        pool_.run(std::max(1u, settings_.jobs), [this](RestartingEngine& engine) { work(engine); });
        outcome_.failure = pool_.failure();
        outcome_.stopped = pool_.stop_asked();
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
    // Keeps the run's first error; the caller then halts the run, holding
    // no lock (the halt takes the write lock).
    void keepError(std::exception_ptr error) {
        std::lock_guard lock(writeMutex_);
        if (!error_) error_ = std::move(error);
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
            keepError(std::make_exception_ptr(GenError(inPath_ + ": cannot be read")));
            pool_.halt();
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
            ScoredLine result;
            result.number = line.number;
            PositionLine read = read_position_line(line.text);
            const std::optional<chess::Position>& position = read.position;
            result.change = std::move(read.change);
            if (!position) {
                result.malformed = true;
                result.problem = std::move(read.problem);
            } else if (position->legal_moves().empty()) {
                const bool mate = position->in_check();
                result.mate = mate;
                if (!(mate && settings_.skipMates))
                    result.out = scored_line(position->fen(),
                                             score_without_moves(mate, position->whiteToMove, settings_.mateScore));
            } else {
                const SearchResult search = engine.search(position->fen(), {});
                if (!search.score) {
                    result.unscored = true;
                } else {
                    const LogScore score = log_score(*search.score, position->whiteToMove, settings_.mateScore);
                    result.mate = score.mate;
                    if (!(result.mate && settings_.skipMates)) {
                        result.out = scored_line(position->fen(), score.value);
                        result.clamped = score.clamped;
                    }
                }
            }
            scored.push_back(std::move(result));
        }
        return scored;
    }

    // A worker: the blocks still to score, one at a time, on its engine.
    void work(RestartingEngine& engine) {
        while (!halted()) {
            std::optional<Block> block = nextBlock();
            if (!block) return;
            std::vector<ScoredLine> scored;
            const bool done = pool_.run_job(engine, [&](UciEngine& uci) { scored = scoreBlock(uci, *block); },
                                            [&](const std::string& what) {
                                                std::lock_guard lock(writeMutex_);
                                                listener_.engineRestarted(what);
                                            });
            if (!done) return;
            write(*block, scored);
        }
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
                listener_.malformedLine(line.number, line.problem);
            }
            if (line.out && !line.change.empty()) {
                ++outcome_.changed;
                listener_.changedLine(line.number, line.change);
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
                lock.unlock();
                pool_.halt();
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
    EnginePool pool_;

    std::mutex readMutex_;
    std::uint64_t blocks_ = 0;
    std::uint64_t lineNumber_ = 0;

    std::mutex writeMutex_;
    std::condition_variable turn_;
    std::uint64_t written_ = 0;
    bool halt_ = false;  // the pool's halt, seen under the write lock
    ScoreOutcome outcome_;
    std::exception_ptr error_;
};

}  // namespace

ScoreOutcome score_positions(const std::string& inPath, const std::string& outPath, const ScoreRunSettings& settings,
                             ScoreListener& listener) {
    ScoreRun run(inPath, outPath, settings, listener);
    return run.run();
}
