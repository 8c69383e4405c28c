#include "team/team.h"

#include "team/parking.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sched.h>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// How long a wait spins before it sleeps. Hand-offs inside a training step
// take well under a microsecond and the gap between two steps (reading the
// next line) a few; a wait longer than this means the other thread is
// descheduled or the caller is busy elsewhere, and a sleeping waiter then
// leaves the core to whoever has the work. A run with more threads than
// cores has threads waiting for a core as a matter of course: there a
// waiter sleeps almost at once.
constexpr std::int64_t kSpinNanoseconds = 50'000;
constexpr std::int64_t kCrowdedSpinNanoseconds = 1'000;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// Marks count up and wrap only after 2^32 runs; a mark has reached a value
// when it is at most 2^63 ahead of it.
bool atLeast(std::uint64_t mark, std::uint64_t value) { return static_cast<std::int64_t>(mark - value) >= 0; }

}  // namespace

WorkerTeam::WorkerTeam(unsigned capacity)
    : capacity_(capacity), marks_(new Marks[capacity + 1]), posts_(new Post[capacity + 1]) {
    for (unsigned t = 0; t <= capacity; ++t)
        for (auto& value : marks_[t].value) value.store(0, std::memory_order_relaxed);
    started_.reserve(capacity);
}

WorkerTeam::~WorkerTeam() {
    stopping_ = true;
    ++run_;
    for (unsigned w = 1; w <= workers(); ++w) posts_[w].run.store(mark(run_, 0), std::memory_order_seq_cst);
    wakeSleepers();
    for (pthread_t thread : started_) ::pthread_join(thread, nullptr);
}

unsigned WorkerTeam::prepare(unsigned threads) {
    if (threads > capacity_ + 1) threads = capacity_ + 1;
    while (workers() + 1 < threads && !refused_) {
        auto start = std::make_unique<WorkerStart>(WorkerStart{this, workers() + 1});
        // Workers are born with every signal blocked and keep it so: a
        // signal is the process's business, handled on its calling thread
        // between operations, never inside a worker in the middle of one.
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &previous);
        pthread_t thread;
        const int refusal = ::pthread_create(&thread, nullptr, &WorkerTeam::WorkerEntry, start.get());
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (refusal != 0) {
            refused_ = true;
            break;
        }
        started_.push_back(thread);
        startRecords_.push_back(std::move(start));
    }
    return threads < workers() + 1 ? threads : workers() + 1;
}

void* WorkerTeam::WorkerEntry(void* arg) {
    const auto* start = static_cast<WorkerStart*>(arg);
    start->team->WorkerLoop(start->index);
    return nullptr;
}

void WorkerTeam::WorkerLoop(unsigned index) {
    std::uint64_t seen = 0;
    for (;;) {
        // The next run is any post after the last one seen.
        waitUntil(posts_[index].run, seen + 1);
        seen = posts_[index].run.load(std::memory_order_acquire);
        if (stopping_) return;
        job_(context_, index);
        publish(index, kDone, seen);
    }
}

unsigned WorkerTeam::usableCores() {
    static const unsigned cores = [] {
        cpu_set_t set;
        if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
        return std::max(1u, std::thread::hardware_concurrency());
    }();
    return cores;
}

void WorkerTeam::run(unsigned threads, Job job, void* context) {
    ++run_;
    spinNanoseconds_.store(threads <= usableCores() ? kSpinNanoseconds : kCrowdedSpinNanoseconds,
                           std::memory_order_relaxed);
    job_ = job;
    context_ = context;
    const std::uint64_t done = mark(run_, 0);
    for (unsigned w = 1; w < threads; ++w) posts_[w].run.store(done, std::memory_order_release);
    parking::publisher_fence();
    if (threads > 1 && sleepers_.load(std::memory_order_relaxed) != 0) wakeSleepers();
    job(context, 0);
    for (unsigned w = 1; w < threads; ++w) waitFor(w, kDone, done);
}

void WorkerTeam::publish(unsigned thread, Kind kind, std::uint64_t value) {
    marks_[thread].value[kind].store(value, std::memory_order_release);
    parking::publisher_fence();
    if (sleepers_.load(std::memory_order_relaxed) != 0) wakeSleepers();
}

bool WorkerTeam::reached(unsigned thread, Kind kind, std::uint64_t value) const {
    return atLeast(marks_[thread].value[kind].load(std::memory_order_acquire), value);
}

std::uint64_t WorkerTeam::waitFor(unsigned thread, Kind kind, std::uint64_t value) {
    if (reached(thread, kind, value)) return 0;
    return waitUntil(marks_[thread].value[kind], value);
}

void WorkerTeam::wakeSleepers() {
    wakeups_.fetch_add(1, std::memory_order_seq_cst);
    parking::wake_all(wakeups_);
}

std::uint64_t WorkerTeam::waitUntil(const std::atomic<std::uint64_t>& mark, std::uint64_t value) {
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&start] { return nanoseconds_since(start); };
    const std::int64_t spinLimit = spinNanoseconds_.load(std::memory_order_relaxed);
    for (unsigned spins = 1;; ++spins) {
        if (atLeast(mark.load(std::memory_order_acquire), value)) return elapsed();
        relax();
        if (spins % 64 == 0 && static_cast<std::int64_t>(elapsed()) > spinLimit) break;
    }
    for (;;) {
        sleepers_.fetch_add(1, std::memory_order_seq_cst);
        parking::sleeper_fence();
        const std::uint32_t seen = wakeups_.load(std::memory_order_seq_cst);
        if (atLeast(mark.load(std::memory_order_seq_cst), value)) {
            sleepers_.fetch_sub(1, std::memory_order_seq_cst);
            return elapsed();
        }
        parking::park(wakeups_, seen);
        sleepers_.fetch_sub(1, std::memory_order_seq_cst);
        if (atLeast(mark.load(std::memory_order_acquire), value)) return elapsed();
    }
}
