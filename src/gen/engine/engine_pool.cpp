/*
 * Starts one engine ahead of a run's workers and turns a worker's final failure into a halt of all
 * of them.
 */
#include "gen/engine/engine_pool.h"

#include "gen/gen_error.h"

bool EnginePool::start_first() {
    try {
        first_ = std::make_unique<UciEngine>(settings_, stop_);
        return true;
    } catch (const EngineStopped&) {
        return false;
    } catch (const EngineFailure& failure) {
        throw GenError("the engine " + engine_name(settings_) + " " + failure.what());
    }
}

void EnginePool::halt() {
    haltFlag_ = 1;
    if (onHalt_) onHalt_();
}

std::string EnginePool::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

void EnginePool::give_up(const std::string& what) {
    {
        std::lock_guard lock(mutex_);
        if (failure_.empty()) failure_ = what;
    }
    // The lock is released first: an onHalt_ that asks for failure() would otherwise lock mutex_
    // twice.
    halt();
}
