// Scoring given positions with an engine: every position of the input, in
// its order, written as a log line with the engine's score from White's
// side (see position_score.h).
//
// The input is cut into blocks of a fixed number of lines; each block is
// scored by one engine from a new game (ucinewgame), so the scores depend
// on the positions and the settings alone, not on the number of engines.
// The output file appears whole when every line is scored: it is written
// beside its place and renamed there.
#pragma once

#include "gen/engine/uci_engine.h"
#include "gen/position_score.h"

#include <atomic>
#include <cstdint>
#include <string>

struct ScoreRunSettings {
    EngineSettings engine;
    unsigned jobs = 1;
    std::int64_t mateScore = kDefaultMateScore;
    bool skipMates = false;
    std::uint64_t blockLines = 64;  // lines scored from one new game
    const std::atomic<int>* stop = nullptr;
};

class ScoreListener {
public:
    virtual ~ScoreListener() = default;
    // A line that holds no position: it is left out. What is wrong with it.
    virtual void malformedLine(std::uint64_t /*lineNumber*/, const std::string& /*problem*/) {}
    // A line whose position is written otherwise than it stands: how.
    virtual void changedLine(std::uint64_t /*lineNumber*/, const std::string& /*change*/) {}
    virtual void engineRestarted(const std::string& /*what*/) {}
    // After every block: input bytes read of all.
    virtual void progress(std::uint64_t /*linesDone*/, std::uint64_t /*bytesRead*/, std::uint64_t /*bytesTotal*/) {}
};

struct ScoreOutcome {
    std::uint64_t linesRead = 0;  // blank lines not counted
    std::uint64_t malformed = 0;
    std::uint64_t changed = 0;     // positions written otherwise than they stand in the input
    std::uint64_t written = 0;
    std::uint64_t mates = 0;       // left out by skipMates
    std::uint64_t unscored = 0;    // left out: no exact score
    std::uint64_t clamped = 0;     // ordinary scores written as the mate score's neighbour (position_score.h)
    bool stopped = false;          // nothing written
    std::string failure;           // the engine failed for good; nothing written
};

// One engine is started first, and nothing is written until it has
// answered `uci'. Throws GenError when the input cannot be read, the
// output cannot be written or is a file that holds other lines than a log
// (checked before any engine starts: only an empty file or a log is
// replaced), or that first engine fails (naming it).
ScoreOutcome score_positions(const std::string& inPath, const std::string& outPath, const ScoreRunSettings& settings,
                             ScoreListener& listener);
