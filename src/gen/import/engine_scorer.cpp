/*
 * Scores blocks of positions on several threads and gives them back in the order they came.
 * submit() queues a block as a slot, a worker takes the first free slot and scores it with its own
 * engine, and takeOldest() waits for the front slot to be done. The queue, the slots' marks and
 * the failure text are shared under one mutex, and one condition variable wakes workers and taker
 * alike. An engine that fails for good halts all the workers.
 */
#include "gen/import/engine_scorer.h"

#include "gen/engine/restarting_engine.h"
#include "gen/position_score.h"

#include <chrono>

EngineScorer::EngineScorer(const EngineSettings& engine, unsigned jobs, std::int64_t mateScore,
                           std::function<void(const std::string&)> onRestart)
    : engine_(engine), mateScore_(mateScore), onRestart_(std::move(onRestart)) {
    // Threads start in the body, once every member exists. Zero jobs still gives one worker.
    for (unsigned j = 0; j < std::max(1u, jobs); ++j) workers_.emplace_back([this] { work(); });
}

EngineScorer::~EngineScorer() {
    // Must precede the joins, or workers waiting for a block would never return.
    halt();
    for (std::thread& worker : workers_) worker.join();
}

void EngineScorer::halt() {
    std::lock_guard lock(mutex_);
    halted_ = true;
    // Engines look at this flag in their waits without taking the mutex, hence an atomic beside
    // halted_.
    haltFlag_ = 1;
    changed_.notify_all();
}

void EngineScorer::submit(std::vector<ImportEntry> block) {
    std::lock_guard lock(mutex_);
    // Adding at the back of a deque, or removing its front, leaves the workers' pointers to other
    // slots valid.
    slots_.push_back({std::move(block)});
    changed_.notify_all();
}

std::size_t EngineScorer::blocksHeld() {
    std::lock_guard lock(mutex_);
    return slots_.size();
}

std::string EngineScorer::failure() {
    std::lock_guard lock(mutex_);
    return failure_;
}

std::optional<std::vector<ImportEntry>> EngineScorer::takeOldest(const std::atomic<int>* stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        // After a halt even finished blocks are withheld; failure() tells whether an engine was
        // the cause.
        if (halted_ || slots_.empty()) return std::nullopt;
        // Only the front counts: if the second block is done first, it waits for the first.
        if (slots_.front().done) break;
        // A stop is looked for while waiting.
        changed_.wait_for(lock, std::chrono::milliseconds(50));
        if (stop && stop->load() != 0) {
            // halt() locks the same mutex, which is not recursive, so holding it here would
            // deadlock.
            lock.unlock();
            halt();
            return std::nullopt;
        }
    }
    std::vector<ImportEntry> entries = std::move(slots_.front().entries);
    slots_.pop_front();
    return entries;
}

void EngineScorer::score(UciEngine& engine, std::vector<ImportEntry>& entries) {
    engine.newGame();
    for (ImportEntry& entry : entries) {
        if (entry.score) continue;
        const SearchResult search = engine.search(entry.fen, {});
        // The entry stays without a score, and the block goes on.
        if (!search.score) continue;
        entry.mate = search.score->kind == EngineScore::Kind::Mate;
        entry.fromEngine = true;
        const LogScore written = log_score(*search.score, entry.whiteToMove, mateScore_);
        entry.score = written.value;
        entry.clamped = written.clamped;
    }
}

void EngineScorer::work() {
    RestartingEngine engine(engine_, &haltFlag_);
    for (;;) {
        Slot* slot = nullptr;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] {
                if (halted_) return true;
                for (Slot& s : slots_)
                    if (!s.taken) return true;
                return false;
            });
            if (halted_) return;
            for (Slot& s : slots_)
                if (!s.taken) {
                    slot = &s;
                    break;
                }
            // Marked under the lock that found it, so no two workers get one slot. From here until
            // done is set, its entries are this worker's and are read without the lock.
            slot->taken = true;
        }
        // A block whose positions all have their scores needs no engine.
        bool searches = false;
        for (const ImportEntry& entry : slot->entries) searches = searches || !entry.score;
        if (!searches) {
            std::lock_guard lock(mutex_);
            slot->done = true;
            changed_.notify_all();
            continue;
        }
        // The block is scored again from its start after a restart: a copy
        // keeps the entries as handed in.
        std::vector<ImportEntry> scored;
        const auto outcome = engine.run(
            [&](UciEngine& uci) {
                scored = slot->entries;
                score(uci, scored);
            },
            [&](const std::string& what) {
                std::lock_guard lock(mutex_);
                onRestart_(what);
            });
        std::lock_guard lock(mutex_);
        // The first failure is kept when several engines give up.
        if (outcome == RestartingEngine::Outcome::GaveUp && failure_.empty()) failure_ = engine.failure();
        if (outcome != RestartingEngine::Outcome::Done) {
            // Done by hand because halt() would lock the mutex already held here.
            halted_ = true;
            haltFlag_ = 1;
            changed_.notify_all();
            return;
        }
        // The entries go in before done is set, both under the lock, so takeOldest() cannot move
        // out a half-scored block.
        slot->entries = std::move(scored);
        slot->done = true;
        changed_.notify_all();
    }
}
