// An import: positions with scores read from the files users already have
// (PGN games, EPD, scored-FEN text, JSON evaluation dumps; compressed or
// not), left out by the filters, and written as log lines velmar reads:
// "FEN [score] result", the score in centipawns from White's side, the
// game's result after it where the input gives one.
//
// Every input is read once, streaming, in the order given; memory stays
// the same whatever their size. The log files ("games-00000.log", ...) are
// written in the order read, into a hidden directory inside the output
// directory, and appear there together when the import is done; a stop or
// a failure leaves none. With `mix` the positions are mixed there instead
// (see mix.h).
#pragma once

#include "gen/import/import_settings.h"
#include "gen/mix/mix.h"

#include <cstdint>
#include <string>
#include <vector>

struct ImportProgress {
    const std::string* input;     // being read
    std::uint64_t storedRead = 0;   // bytes of it as stored (compressed or not)
    std::uint64_t storedTotal = 0;  // its size; 0 when not known
    std::uint64_t textBytes = 0;    // of text read from all inputs
    std::uint64_t games = 0;        // read from all inputs
    std::uint64_t positions = 0;    // read
    std::uint64_t written = 0;      // lines written
    double seconds = 0;             // since the import began
};

class ImportListener {
public:
    virtual ~ImportListener() = default;
    // A game whose replay stopped (its positions before the problem are kept).
    virtual void gameProblem(const std::string& /*input*/, std::uint64_t /*game*/, std::uint64_t /*line*/,
                             const std::string& /*problem*/) {}
    // A game without its result at its end: its positions are left out.
    virtual void gameCutShort(const std::string& /*input*/, std::uint64_t /*game*/, std::uint64_t /*line*/) {}
    // A line of a one-position-a-line input that holds no position; left out.
    virtual void malformedLine(const std::string& /*input*/, std::uint64_t /*line*/, const std::string& /*problem*/) {}
    // An input whose compressed data ended early; what it held before counts.
    virtual void inputDamaged(const std::string& /*input*/, const std::string& /*what*/) {}
    virtual void engineRestarted(const std::string& /*what*/) {}
    // Now and then while reading.
    virtual void progress(const ImportProgress&) {}
    // While mixing (with `mix`).
    virtual void mixProgress(const MixProgress&) {}
};

struct ImportOutcome {
    std::uint64_t inputs = 0;
    std::uint64_t damagedInputs = 0;
    std::uint64_t games = 0;              // read, the cut-short ones included
    std::uint64_t gamesWithProblems = 0;  // an illegal or unreadable move, an unknown variant, a wrong FEN tag
    std::uint64_t gamesCutShort = 0;
    std::uint64_t lines = 0;              // of one-position-a-line inputs, blank ones not counted
    std::uint64_t malformedLines = 0;
    std::uint64_t positions = 0;          // read: of the games (not cut short) and the lines
    // Left out, each position by the first of these that leaves it out.
    std::uint64_t belowRating = 0;
    std::uint64_t beforeMinPly = 0;
    std::uint64_t notDrawn = 0;  // by --every
    std::uint64_t inCheck = 0;
    std::uint64_t noisy = 0;
    std::uint64_t unscored = 0;  // no score in the input, and none from the engine
    std::uint64_t mates = 0;
    std::uint64_t beyondMaxScore = 0;
    std::uint64_t engineScored = 0;
    std::uint64_t written = 0;
    std::uint64_t clamped = 0;       // of those written: ordinary scores beyond the mate score's neighbour, written as that
    std::vector<std::string> files;  // written to the output directory, in order (without `mix`)
    MixOutcome mix;                  // with `mix`
    bool stopped = false;            // nothing was written
    std::string failure;             // the engine failed for good: what it did; nothing was written
};

// Imports the inputs ("-": standard input) into outDir, made when missing;
// it must hold no .log or .bpnl file. Throws GenError naming the file and
// the reason when an input cannot be read or an output file written.
ImportOutcome import_positions(const std::vector<std::string>& inputs, const std::string& outDir,
                               const ImportSettings& settings, ImportListener& listener);
