/*
 * Reads inputs one after another, filters their positions, gives each a score and writes the rest
 * as log lines. Games and one-position lines take separate paths that meet in take(), which
 * settles the score; write() then applies the score filters. With an engine, positions pass
 * through blocks that come back oldest first, so the output keeps the input's order. The run
 * object holds the counters, the current input and the stop and failure state that the reading
 * loops check. Output is published or mixed only after all blocks are written and neither a stop
 * nor a failure was seen.
 */
#include "gen/import/import_run.h"

#include "gen/game_random.h"
#include "gen/gen_error.h"
#include "gen/import/compressed_input.h"
#include "gen/import/engine_scorer.h"
#include "gen/import/input_lines.h"
#include "gen/import/pgn_reader.h"
#include "gen/import/position_line.h"
#include "gen/output_directory.h"
#include "gen/output_files.h"
#include "gen/position_score.h"
#include "gen/scratch_directory.h"

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

// How often, in games or lines, the listener hears of the progress.
constexpr std::uint64_t kGamesBetweenProgress = 256;
constexpr std::uint64_t kLinesBetweenProgress = 8192;
// Blocks handed to the engines and not yet written: enough to keep every
// engine busy while the oldest is finished.
constexpr std::size_t kBlocksPerEngine = 4;

// Gives back string literals, so an entry waiting for an engine can hold the pointer after the
// game or line it came from has been overwritten. Any other result, such as "*", becomes "", which
// write() takes as no result.
const char* resultConstant(const std::string& result) {
    if (result == "1-0") return "1-0";
    if (result == "0-1") return "0-1";
    if (result == "1/2-1/2") return "1/2-1/2";
    return "";
}

// Passes the mix's progress on to the import's listener, which is held by reference and must
// outlive the relay.
class MixRelay : public MixListener {
public:
    explicit MixRelay(ImportListener& listener) : listener_(listener) {}
    void progress(const MixProgress& progress) override { listener_.mixProgress(progress); }

private:
    ImportListener& listener_;
};

// The state of one import. It keeps references to the directory name, settings and listener, so
// they must outlive it, and it is good for one run(), since the counters are never set back.
class ImportRun {
public:
    ImportRun(const std::string& outDir, const ImportSettings& settings, ImportListener& listener)
        : outDir_(outDir), settings_(settings), listener_(listener), started_(std::chrono::steady_clock::now()) {}

    ImportOutcome run(const std::vector<std::string>& inputs) {
        prepare_output_directory(outDir_);
        // Declared before the output files that are written into it, so it is destroyed after
        // them.
        ScratchDirectory scratch(outDir_);
        OutputFiles output(scratch, outDir_, settings_.linesPerFile, kGameFilePrefix);
        // Points at a local of run(), so write() may be called only while run() is active.
        output_ = &output;
        if (settings_.useEngine)
            scorer_ = std::make_unique<EngineScorer>(settings_.engine, settings_.jobs, settings_.mateScore,
                                                     [this](const std::string& what) { listener_.engineRestarted(what); });
        for (const std::string& input : inputs) {
            if (halted()) break;
            readInput(input);
            ++outcome_.inputs;
        }
        // The last block is seldom full, so it is submitted here whatever its size, and every
        // block still held is waited for.
        if (!halted()) flushBlock(true);
        if (scorer_) {
            // The failure text must be fetched before the scorer is destroyed on the next line.
            outcome_.failure = scorer_->failure();
            scorer_.reset();
        }
        outcome_.stopped = stopAsked();
        // Leaving before publish() and before the mix is what keeps an incomplete import out of
        // the output directory.
        if (outcome_.stopped || !outcome_.failure.empty()) return outcome_;
        if (!settings_.mix) {
            outcome_.files = output.publish();
            return outcome_;
        }
        const std::vector<std::string> files = output.closeInScratch();
        MixSettings mix;
        mix.seed = settings_.seed;
        mix.linesPerFile = settings_.linesPerFile;
        mix.memoryBytes = settings_.mixMemoryBytes;
        mix.keepDuplicates = settings_.keepDuplicates;
        mix.stop = settings_.stop;
        MixRelay relay(listener_);
        // When every position was left out there is no file to mix, and the mix's outcome keeps
        // its defaults.
        if (!files.empty()) outcome_.mix = mix_logs(files, outDir_, mix, relay);
        outcome_.stopped = outcome_.mix.stopped;
        return outcome_;
    }

private:
    bool stopAsked() const { return settings_.stop && settings_.stop->load() != 0; }
    bool halted() const { return stopAsked() || failed_; }

    void readInput(const std::string& path) {
        CompressedInput input(path);
        InputLines lines([&input](char* into, std::size_t most) { return input.read(into, most); });
        input_ = &input;
        lines_ = &lines;
        inputName_ = path == "-" ? "standard input" : path;
        ImportFormat format = ImportFormat::Epd;
        if (settings_.format) {
            format = *settings_.format;
        } else {
            std::string_view first;
            // Passes over leading blank lines. again() below then repeats the line the format was
            // told by, so the reader gets it too. A text of blank lines alone is read as EPD.
            while (lines.next(first) && first.find_first_not_of(" \t") == std::string_view::npos) {
            }
            format = import_format_of(first);
            lines.again();
        }
        if (format == ImportFormat::Pgn) readGames(lines);
        else readLines(lines, format);
        if (!input.damage().empty()) {
            ++outcome_.damagedInputs;
            listener_.inputDamaged(inputName_, input.damage());
        }
        // Must come before the next line: the progress adds textBefore_ to the current input's
        // bytes, so the other order would count this input twice. The pointers are cleared last
        // because the progress reads through them.
        tellProgress();
        textBefore_ += lines.textBytes();
        input_ = nullptr;
        lines_ = nullptr;
    }

    void readGames(InputLines& lines) {
        PgnReader reader(lines, settings_.units);
        PgnGame game;
        while (!halted() && reader.next(game)) {
            ++outcome_.games;
            // Counts across all inputs, the cut-short games included, so a game's draw depends on
            // its place in the whole import and not on its number within one file.
            const std::uint64_t gameIndex = gamesSeen_++;
            if (game.cutShort) {
                ++outcome_.gamesCutShort;
                listener_.gameCutShort(inputName_, game.number, game.firstLine);
                continue;
            }
            if (!game.problem.empty()) {
                ++outcome_.gamesWithProblems;
                listener_.gameProblem(inputName_, game.number, game.firstLine, game.problem);
            }
            takeGame(game, gameIndex);
            if (outcome_.games % kGamesBetweenProgress == 0) tellProgress();
        }
    }

    void takeGame(const PgnGame& game, std::uint64_t gameIndex) {
        const ImportFilters& filters = settings_.filters;
        // A game with a missing rating counts as below the least one: with minRating 2000, a game
        // of 2100 against an unrated player is left out whole.
        const bool belowRating = filters.minRating && !(game.whiteElo && *game.whiteElo >= *filters.minRating &&
                                                        game.blackElo && *game.blackElo >= *filters.minRating);
        // One draw serves the whole game. With every 4 and a draw of 2, plies 2, 6 and 10 are
        // kept; a game of two positions then gives none.
        const std::uint64_t drawn = filters.every > 1 ? GameRandom(settings_.seed, gameIndex).below(filters.every) : 0;
        const char* result = resultConstant(game.result);
        const std::size_t count = game.positions.size();
        outcome_.positions += count;
        for (std::size_t ply = 0; ply < count; ++ply) {
            const GamePosition& at = game.positions[ply];
            if (belowRating) {
                ++outcome_.belowRating;
            } else if (ply < filters.minPly) {
                ++outcome_.beforeMinPly;
            } else if (filters.every > 1 && ply % filters.every != drawn) {
                ++outcome_.notDrawn;
            } else if (filters.skipCheck && at.position.in_check()) {
                ++outcome_.inCheck;
            } else if (filters.skipNoisy && at.noisy) {
                ++outcome_.noisy;
            } else {
                // The last position of a game that ended by the rules has
                // its score without a search: mate or stalemate.
                const bool last = ply + 1 == count && game.problem.empty();
                // The flag only lets take() look for a position without legal moves. A game with a
                // problem never sets it, since its last position is just where the replay stopped.
                take(at.position, at.score, last, result);
            }
        }
    }

    void readLines(InputLines& lines, ImportFormat format) {
        const auto reader = format == ImportFormat::Json   ? read_json_line
                            : format == ImportFormat::Text ? read_scored_text_line
                                                           : read_epd_line;
        LinePosition position;
        std::string problem;
        std::string_view line;
        const ImportFilters& filters = settings_.filters;
        while (!halted() && lines.next(line)) {
            if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
            ++outcome_.lines;
            if (outcome_.lines % kLinesBetweenProgress == 0) tellProgress();
            if (!reader(line, position, problem)) {
                ++outcome_.malformedLines;
                listener_.malformedLine(inputName_, lines.lineNumber(), problem);
                continue;
            }
            ++outcome_.positions;
            // One position in `every` of each run of `every` lines, drawn by the seed.
            const std::uint64_t index = linePositions_++;
            // Lines are drawn run by run: with every 4, indexes 4 to 7 are run 1, and the draw for
            // run 1 picks one of them. Malformed lines do not advance the index, and it carries on
            // from one input to the next.
            if (filters.every > 1 && index % filters.every != GameRandom(settings_.seed, index / filters.every).below(filters.every)) {
                ++outcome_.notDrawn;
            } else if (filters.skipCheck && position.position.in_check()) {
                ++outcome_.inCheck;
            } else {
                // A lone line does not say whether its game ended there, so each one without a
                // score is checked for having no legal moves.
                take(position.position, position.score, true, resultConstant(position.result));
            }
        }
    }

    // A position that passed the filters of its place: its score (the
    // input's, the rules', or the engine's to come), then written.
    void take(const chess::Position& position, const std::optional<ReadScore>& read, bool mayHaveNoMoves,
              const char* result) {
        ImportEntry entry;
        entry.whiteToMove = position.whiteToMove;
        entry.result = result;
        if (read) {
            const LogScore written = read_log_score(*read, position.whiteToMove, settings_.mateScore);
            entry.score = written.value;
            entry.mate = written.mate;
            entry.clamped = written.clamped;
        } else if (mayHaveNoMoves && position.legal_moves().empty()) {
            entry.mate = position.in_check();
            entry.score = score_without_moves(entry.mate, position.whiteToMove, settings_.mateScore);
        } else if (!settings_.useEngine) {
            ++outcome_.unscored;
            return;
        }
        entry.fen = position.fen();
        // With an engine, even entries that already have a score go through the block; written at
        // once, they would overtake earlier ones still being searched.
        if (!settings_.useEngine) {
            write(entry);
            return;
        }
        // Only entries that need a search count towards the block's size. With blockPositions 64,
        // a block of 200 entries of which 64 lack a score is handed over at the 64th.
        if (!entry.score) ++blockSearches_;
        block_.push_back(std::move(entry));
        if (blockSearches_ >= settings_.blockPositions) flushBlock(false);
    }

    // Hands the block to the engines, and writes the blocks they have
    // scored while too many are held (all of them at the end).
    void flushBlock(bool last) {
        if (!scorer_) return;
        if (!block_.empty()) scorer_->submit(std::move(block_));
        // A moved-from vector has no promised content, so it is emptied before it is filled again.
        block_.clear();
        blockSearches_ = 0;
        // With 3 jobs up to 12 blocks stay held while reading; at the end the limit is 0 and all
        // are taken.
        const std::size_t most = last ? 0 : kBlocksPerEngine * std::max(1u, settings_.jobs);
        while (scorer_->blocksHeld() > most) {
            const auto scored = scorer_->takeOldest(settings_.stop);
            if (!scored) {
                // halted() sees this from now on, which ends the reading loops and skips the final
                // flush.
                failed_ = true;
                return;
            }
            for (const ImportEntry& entry : *scored) {
                // Counted before the score filters, so this can exceed the number of engine-scored
                // lines written.
                outcome_.engineScored += entry.fromEngine;
                write(entry);
            }
        }
    }

    // The filters of the score, then the line.
    void write(const ImportEntry& entry) {
        if (!entry.score) {
            ++outcome_.unscored;
            return;
        }
        const ImportFilters& filters = settings_.filters;
        if (filters.skipMates && entry.mate) {
            ++outcome_.mates;
            return;
        }
        // The bound itself is kept: with maxScore 1000, -1000 stays and -1001 goes. Mates that
        // skipMates let through are held to it as well.
        if (filters.maxScore && std::llabs(*entry.score) > *filters.maxScore) {
            ++outcome_.beyondMaxScore;
            return;
        }
        line_.clear();
        append_scored_line(line_, entry.fen, *entry.score);
        // Tests the first character: an empty result is its terminator alone, so no space is left
        // at the line's end.
        if (*entry.result) {
            line_ += ' ';
            line_ += entry.result;
        }
        output_->write(line_.data(), line_.size());
        ++outcome_.written;
        outcome_.clamped += entry.clamped;
    }

    void tellProgress() {
        ImportProgress progress;
        progress.input = &inputName_;
        // Both pointers are null outside readInput, and then the input's own figures are 0.
        progress.storedRead = input_ ? input_->storedBytesRead() : 0;
        progress.storedTotal = input_ ? input_->storedBytesTotal() : 0;
        progress.textBytes = textBefore_ + (lines_ ? lines_->textBytes() : 0);
        progress.games = outcome_.games;
        progress.positions = outcome_.positions;
        progress.written = outcome_.written;
        progress.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        listener_.progress(progress);
    }

    const std::string& outDir_;
    const ImportSettings& settings_;
    ImportListener& listener_;
    std::chrono::steady_clock::time_point started_;
    ImportOutcome outcome_;
    OutputFiles* output_ = nullptr;
    std::unique_ptr<EngineScorer> scorer_;
    std::vector<ImportEntry> block_;
    std::uint64_t blockSearches_ = 0;
    bool failed_ = false;
    CompressedInput* input_ = nullptr;
    std::string inputName_;
    std::uint64_t gamesSeen_ = 0;
    std::uint64_t linePositions_ = 0;
    InputLines* lines_ = nullptr;
    std::uint64_t textBefore_ = 0;  // of the inputs read before this one
    std::string line_;
};

}  // namespace

ImportOutcome import_positions(const std::vector<std::string>& inputs, const std::string& outDir,
                               const ImportSettings& settings, ImportListener& listener) {
    ImportRun run(outDir, settings, listener);
    return run.run(inputs);
}
