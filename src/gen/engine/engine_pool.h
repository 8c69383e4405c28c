// The engines of a run that searches on several processes at once (a play
// run's games, a scoring run's blocks of lines): one engine started and
// checked before anything is written, then a worker thread an engine, each
// restarted when it fails (restarting_engine.h), while the calling thread
// looks for the run's stop.
//
// A halt ends every wait of an engine, the job under way with it, and
// every worker before its next job; it comes from the run's stop, from an engine that gave up (the
// first one's failure is kept) or from the run itself (a file it cannot
// write).
#pragma once

#include "gen/engine/restarting_engine.h"
#include "gen/engine/uci_engine.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class EnginePool {
public:
    // stop: when given and not 0, the run stops.
    EnginePool(const EngineSettings& settings, const std::atomic<int>* stop) : settings_(settings), stop_(stop) {}
    EnginePool(const EnginePool&) = delete;
    EnginePool& operator=(const EnginePool&) = delete;

    // Starts one engine and waits for its `uciok': false when the stop came
    // first. Throws GenError naming the engine when it fails, before the
    // run has written anything.
    bool start_first();

    // Runs work(engine) on `jobs` threads, each with an engine of its own
    // (the first one takes the engine started first), until each has
    // returned; meanwhile this thread halts them when the stop comes.
    template <class Work>
    void run(unsigned jobs, const Work& work) {
        std::atomic<unsigned> done{0};
        std::vector<std::thread> workers;
        for (unsigned j = 0; j < jobs; ++j)
            workers.emplace_back([&] {
                RestartingEngine engine(settings_, &haltFlag_);
                {
                    std::lock_guard lock(mutex_);
                    if (first_) engine.adopt(std::move(first_));
                }
                work(engine);
                ++done;
            });
        while (done.load() < jobs) {
            if (stop_asked()) halt();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (std::thread& worker : workers) worker.join();
    }

    // Runs one job on a worker's engine (RestartingEngine::run): true when
    // it was done, false when the worker should end; an engine that gave up
    // has its failure kept and halts the others.
    template <class Job, class OnRestart>
    bool run_job(RestartingEngine& engine, const Job& job, const OnRestart& onRestart) {
        const auto outcome = engine.run(job, onRestart);
        if (outcome == RestartingEngine::Outcome::GaveUp) give_up(engine.failure());
        return outcome == RestartingEngine::Outcome::Done;
    }

    // Halts the workers and the engines' waits, then tells onHalt (from the
    // thread that halts, holding none of the pool's locks: a caller must
    // hold none of the locks onHalt takes).
    void halt();
    bool halted() const { return haltFlag_.load() != 0; }
    // Told of every halt: a run whose workers wait on a condition wakes them.
    void on_halt(std::function<void()> onHalt) { onHalt_ = std::move(onHalt); }

    bool stop_asked() const { return stop_ && stop_->load(std::memory_order_relaxed) != 0; }

    // What the first engine that gave up did, or "".
    std::string failure() const;

private:
    void give_up(const std::string& what);

    const EngineSettings& settings_;
    const std::atomic<int>* stop_;
    std::atomic<int> haltFlag_{0};  // what the engines' waits look at
    std::function<void()> onHalt_;  // set before run()
    mutable std::mutex mutex_;      // guards first_ and failure_
    std::unique_ptr<UciEngine> first_;  // started before the run, for the first worker
    std::string failure_;
};
