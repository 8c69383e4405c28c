// Scoring the positions an import found without a score, with UCI engines
// as `velmar-gen score` does: blocks of positions, each scored by one
// engine from a new game (so the scores depend on the blocks alone, not on
// the number of engines), handed back in the order they were handed in.
#pragma once

#include "gen/engine/uci_engine.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A position on its way to a log line.
struct ImportEntry {
    std::string fen;
    bool whiteToMove = true;
    std::optional<std::int64_t> score;  // from White's side, as written
    bool mate = false;                  // the score is a mate's
    bool fromEngine = false;            // the score is the engine's
    bool clamped = false;               // an ordinary score beyond the mate score's neighbour, written as that
    const char* result = "";            // "1-0", "0-1", "1/2-1/2" or ""
};

class EngineScorer {
public:
    // Starts `jobs` workers, each with its engine; onRestart hears of every
    // engine started again (from one worker at a time).
    EngineScorer(const EngineSettings& engine, unsigned jobs, std::int64_t mateScore,
                 std::function<void(const std::string&)> onRestart);
    // Stops the engines and the workers.
    ~EngineScorer();
    EngineScorer(const EngineScorer&) = delete;
    EngineScorer& operator=(const EngineScorer&) = delete;

    // Hands in a block: its entries without a score get one, or stay
    // without when the engine gives no exact score.
    void submit(std::vector<ImportEntry> block);
    std::size_t blocksHeld();

    // The oldest block handed in, once scored: nothing when none is held,
    // when `stop` asked for a stop, or when an engine failed for good.
    std::optional<std::vector<ImportEntry>> takeOldest(const std::atomic<int>* stop);

    // What the engine did when it failed for good, or "".
    std::string failure();

private:
    struct Slot {
        std::vector<ImportEntry> entries;
        bool taken = false;
        bool done = false;
    };
    void work();
    void score(UciEngine& engine, std::vector<ImportEntry>& entries);
    void halt();

    const EngineSettings& engine_;
    std::int64_t mateScore_;
    std::function<void(const std::string&)> onRestart_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Slot> slots_;  // in the order handed in; the workers hold pointers to theirs
    bool halted_ = false;
    std::atomic<int> haltFlag_{0};  // what the engines' waits look at
    std::string failure_;
    std::vector<std::thread> workers_;
};
