// Stopping velmar's work from Python: Ctrl-C, or an exception of a
// callback, while the work runs with the interpreter's lock released.
#pragma once

#include "data/file_run.h"

#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <optional>

// Watches, while velmar works with the interpreter's lock released, for
// what must end the work early: a signal whose Python handler raised
// (Ctrl-C's KeyboardInterrupt), or an exception of a callback. The first
// such exception is kept, to be raised once the work has stopped.
class Interruption {
public:
    // Between batches of lines, on the thread that released the lock: runs
    // Python's signal handlers now and then (their cost is the lock's).
    void poll() {
        const auto now = std::chrono::steady_clock::now();
        if (now < nextLook_) return;
        nextLook_ = now + std::chrono::milliseconds(50);
        const pybind11::gil_scoped_acquire held;
        if (PyErr_CheckSignals() != 0) keep(pybind11::error_already_set());
    }

    // Runs run(report) with report.onProgress polling.
    template <class Run>
    auto watching(FileRunReport& report, const Run& run) {
        report.onProgress = [this](const RunProgress&) { poll(); };
        return run(report);
    }

    // Call with the interpreter's lock held.
    void keep(pybind11::error_already_set&& error) {
        if (!error_) error_.emplace(std::move(error));
        stop_.store(1);
    }
    bool raised() const { return error_.has_value(); }
    const std::atomic<int>* stop() const { return &stop_; }
    // Call with the interpreter's lock held, once the work has ended.
    void raiseKept() {
        if (error_) {
            pybind11::error_already_set error = std::move(*error_);
            error_.reset();
            throw error;
        }
    }

private:
    std::atomic<int> stop_{0};
    std::optional<pybind11::error_already_set> error_;
    std::chrono::steady_clock::time_point nextLook_{};
};
