// Worker threads that live as long as their network.
//
// A team starts its workers the first time an operation needs them, parks
// them between operations and joins them when it is destroyed. An operation
// (run) hands one job to the calling thread (thread 0) and to workers 1 ..
// threads - 1, and returns once every one of them has finished it.
//
// Inside a run, threads hand work to one another through progress marks:
// every thread owns one cache line of marks that only it writes, and the
// others wait until a mark reaches a value. A wait spins for a short,
// bounded time (most hand-offs take well under a microsecond) and then
// sleeps, so a team with more threads than the machine has cores never
// starves the thread that holds the work.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <pthread.h>
#include <time.h>
#include <vector>

// Nanoseconds from start until now: how waits, steps and calls are timed.
inline std::uint64_t nanoseconds_since(std::chrono::steady_clock::time_point start) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
}

// Nanoseconds the calling thread has run on a core, for telling the time a
// thread waited for a core from the time it worked; 0 where the system
// cannot tell.
inline std::uint64_t thread_run_nanoseconds() {
    timespec now;
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

class WorkerTeam {
public:
    using Job = void (*)(void* context, unsigned thread);

    // What a thread's marks count.
    enum Kind : unsigned {
        kForward,  // the layers of the forward pass this thread has computed
        kErrors,   // the blocks of error sums this thread has carried on
        kStatus,   // the layers whose renewal outcome this thread has told
        kDone,     // the runs this thread has finished (the run's number as its step)
        kKinds
    };

    // capacity: the most workers the team may ever start.
    explicit WorkerTeam(unsigned capacity);
    ~WorkerTeam();
    WorkerTeam(const WorkerTeam&) = delete;
    WorkerTeam& operator=(const WorkerTeam&) = delete;

    // Starts the workers that a run of `threads` threads needs and are not
    // running yet. Returns how many threads a run can have, the calling one
    // included: at most `threads`, fewer when the system refused a worker
    // (the team then never asks for that worker again).
    unsigned prepare(unsigned threads);

    // Runs job(context, t) for t in [0, threads): 0 on the calling thread,
    // the others on workers 1 .. threads - 1, which prepare() must have
    // started. Returns when all have finished.
    void run(unsigned threads, Job job, void* context);

    // The mark value of stage `stage` of step `step`. Steps are numbered by
    // their caller, one after another, so the marks of a step are above the
    // marks of every earlier one (the numbers may wrap: see atLeast).
    static std::uint64_t mark(std::uint32_t step, std::uint32_t stage) {
        return (std::uint64_t{step} << 32) | stage;
    }

    // Sets a mark of the calling thread `thread` (release: everything the
    // thread wrote before is visible to whoever sees the mark).
    void publish(unsigned thread, Kind kind, std::uint64_t value);

    // Waits until the mark of `thread` has reached value (acquire); returns
    // the nanoseconds spent waiting, 0 when it was there already.
    std::uint64_t waitFor(unsigned thread, Kind kind, std::uint64_t value);

    // The number of workers running.
    unsigned workers() const { return static_cast<unsigned>(started_.size()); }

    // The processors this process may run on.
    static unsigned usableCores();

private:
    struct alignas(64) Marks {
        std::atomic<std::uint64_t> value[kKinds];
    };
    struct alignas(64) Post {
        std::atomic<std::uint64_t> run{0};  // the latest run this worker takes part in; written by thread 0
    };
    struct WorkerStart {
        WorkerTeam* team;
        unsigned index;
    };

    static void* WorkerEntry(void* arg);
    void WorkerLoop(unsigned index);
    bool reached(unsigned thread, Kind kind, std::uint64_t value) const;
    void wakeSleepers();
    std::uint64_t waitUntil(const std::atomic<std::uint64_t>& mark, std::uint64_t value);

    unsigned capacity_;
    bool refused_ = false;                    // a worker could not be started; no more are tried
    std::vector<pthread_t> started_;          // the running workers, worker i + 1 at index i
    std::vector<std::unique_ptr<WorkerStart>> startRecords_;
    std::unique_ptr<Marks[]> marks_;          // capacity + 1 lines, line t written only by thread t
    std::unique_ptr<Post[]> posts_;           // capacity + 1 lines, line w read by worker w

    // The posted run; written by the calling thread before it posts the run
    // to the workers that take part, read by those only, while it runs.
    std::uint32_t run_ = 0;
    Job job_ = nullptr;
    void* context_ = nullptr;
    bool stopping_ = false;
    std::atomic<std::int64_t> spinNanoseconds_{0};  // how long waits of the current run spin; set by thread 0

    // Sleeping: a sleeper counts itself in sleepers_, then parks on
    // wakeups_ until a publisher that saw it bumps wakeups_.
    alignas(64) std::atomic<std::uint32_t> sleepers_{0};
    std::atomic<std::uint32_t> wakeups_{0};
};
