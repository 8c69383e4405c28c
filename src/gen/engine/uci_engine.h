// A UCI engine as velmar-gen uses it: the handshake with its options, a
// new game, and the search of one position to a limit, with the score and
// the best move it ends on.
//
// Only what every UCI engine speaks is used: uci/uciok, setoption,
// isready/readyok, ucinewgame, position, go depth|nodes, info and
// bestmove. Lines an engine may add (info string, its own words) are
// passed over, as the protocol asks.
#pragma once

#include "gen/engine/engine_process.h"
#include "gen/engine/engine_score.h"
#include "gen/engine/engine_settings.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The longest wait for `uciok' after `uci', whatever the timeout of the
// searches: an engine answers at once, before it loads anything, so a
// program that speaks no UCI is named within seconds, and a short timeout
// given for searches does not fail an engine slow to start on a loaded
// machine.
inline constexpr std::chrono::milliseconds kUciAnswerLimit{std::chrono::seconds(10)};

struct SearchResult {
    std::string bestMove;              // as the engine wrote it: "e2e4", or "(none)"/"0000"
    std::optional<EngineScore> score;  // the last exact score of the main line, if any
};

// The engine as a message names it: its path and arguments.
std::string engine_name(const EngineSettings& engine);

// The score of an "info" line of the first principal variation, or
// nothing when the line has none, is a bound, or is of another line.
// `malformed` is set when the line's score is no number.
std::optional<EngineScore> exact_score_of_info(const std::string& line, bool& malformed);

class UciEngine {
public:
    // Starts the engine and shakes hands: uci, Threads 1, Hash, the
    // options, isready. Throws EngineCannotStart, EngineNotUci when
    // `uciok' does not come within kUciAnswerLimit, EngineFailure.
    UciEngine(const EngineSettings& settings, const std::atomic<int>* stop);

    // The stop that the engine's waits look at from now on.
    void watch(const std::atomic<int>* stop) { stop_ = stop; }

    // ucinewgame and isready.
    void newGame();

    // Searches the position reached from `startFen` by `moves` (UCI move
    // texts) to the settings' limit.
    SearchResult search(const std::string& startFen, const std::vector<std::string>& moves);
    // The same with the limits of the `go` arguments given ("movetime 100",
    // "wtime 9000 btime 9100 winc 100 binc 100"), the answer awaited until
    // `deadline`. Throws EngineFailure when none came by then.
    SearchResult search(const std::string& startFen, const std::vector<std::string>& moves,
                        const std::string& goArguments, std::chrono::steady_clock::time_point deadline);
    // After a search that ran past its deadline: `stop`, and its bestmove
    // awaited a moment. Throws EngineFailure when none comes.
    void abandonSearch();

private:
    void waitFor(const std::string& word, std::chrono::steady_clock::time_point deadline);
    void waitForUciok();

    const EngineSettings& settings_;
    const std::atomic<int>* stop_;
    EngineProcess process_;
};
