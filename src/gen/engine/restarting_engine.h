// An engine kept by one worker across its jobs (games, blocks of lines):
// started when first needed, and started again when it fails, the job under
// way then done again from its start. After kFailuresInARow failures in a
// row, or when the engine cannot be started at all, it gives up.
#pragma once

#include "gen/engine/engine_failure.h"
#include "gen/engine/uci_engine.h"

#include <atomic>
#include <memory>
#include <string>

class RestartingEngine {
public:
    static constexpr unsigned kFailuresInARow = 3;

    enum class Outcome { Done, Stopped, GaveUp };

    // stop: what the engine's waits look at, and what ends the retries.
    RestartingEngine(const EngineSettings& settings, const std::atomic<int>* stop) : settings_(settings), stop_(stop) {}

    // Runs job(engine) until it ends without a failure of the engine;
    // onRestart(what) is told of every failure that is tried again. On
    // GaveUp, failure() says what the engine did.
    template <class Job, class OnRestart>
    Outcome run(const Job& job, const OnRestart& onRestart) {
        for (;;) {
            if (stop_ && stop_->load() != 0) return Outcome::Stopped;
            try {
                if (!engine_) engine_ = std::make_unique<UciEngine>(settings_, stop_);
                job(*engine_);
                failures_ = 0;
                return Outcome::Done;
            } catch (const EngineStopped&) {
                return Outcome::Stopped;
            } catch (const EngineCannotStart& failure) {
                failure_ = failure.what();
                return Outcome::GaveUp;
            } catch (const EngineFailure& failure) {
                engine_.reset();
                if (++failures_ >= kFailuresInARow) {
                    failure_ = std::string(failure.what()) + " (" + std::to_string(failures_) + " times in a row)";
                    return Outcome::GaveUp;
                }
                onRestart(failure.what());
            }
        }
    }

    // Takes an engine already started (and checked) as the one to use.
    void adopt(std::unique_ptr<UciEngine> engine) {
        engine_ = std::move(engine);
        if (engine_) engine_->watch(stop_);
    }

    const std::string& failure() const { return failure_; }

private:
    const EngineSettings& settings_;
    const std::atomic<int>* stop_;
    std::unique_ptr<UciEngine> engine_;
    unsigned failures_ = 0;
    std::string failure_;
};
