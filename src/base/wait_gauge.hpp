#pragma once

// Whether work that runs on several threads waits for the system, and
// whether more threads would shorten the wait: the one judgement behind the
// lookups of a batch (waiting_work.hpp) and the walk of a folder tree
// (folder_walk.hpp). Both add a thread only while their waits overlap.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace quorvane {

// An item that takes longer than this, on average over the items a thread
// took in one go, waited for the system: one looked up in the cache takes
// about a microsecond.
inline constexpr std::chrono::microseconds WAITED{50};

// The waits of a list still overlap while their running mean is at most
// this many times the shortest: more threads shorten the work. Where the
// waits grow with the threads, the volume serves their requests one after
// another (Linux's FUSE does so for the lookups of one folder unless the
// volume's program asks for them side by side, which none built on libfuse
// 3.14 does, sshfs on Debian 12 among them), and more threads would only
// queue up more requests, each of which a Stop has to wait for.
inline constexpr int OVERLAPPING = 2;

// The waits of work that runs on several threads at once, as the threads
// note them: whether they still overlap, their running mean (each new one
// weighing a quarter) at most OVERLAPPING times the shortest wait so far.
// Single waits tell little: a volume that serves requests one at a time lets
// some pass at once. Threads may note their waits at once.
class OverlappingWaits {
public:
    // Notes one more wait; true while the waits overlap.
    bool note(std::chrono::nanoseconds wait)
    {
        const std::int64_t ns = wait.count();
        std::int64_t shortest = shortest_.load(std::memory_order_relaxed);
        while (ns < shortest &&
               !shortest_.compare_exchange_weak(shortest, ns, std::memory_order_relaxed)) {
        }
        // Threads that note their waits at once may lose one another's:
        // the mean stays near what the waits are.
        std::int64_t mean = mean_.load(std::memory_order_relaxed);
        mean = mean == 0 ? ns : mean + (ns - mean) / 4;
        mean_.store(mean, std::memory_order_relaxed);
        return mean <= OVERLAPPING * std::min(shortest, ns);
    }

private:
    std::atomic<std::int64_t> shortest_{std::numeric_limits<std::int64_t>::max()};
    std::atomic<std::int64_t> mean_{0};
};

// Whether the work of one thread waits, and the waits of all threads still
// overlap, from the clock alone: for a system that tells a thread's
// processor time only to the clock tick (Windows' GetThreadTimes; 10 ms
// under Wine, which counts no cycles either: QueryThreadCycleTime gives
// about 50 over 6 ms), far coarser than a listing, and no count of the
// times it slept. A step waited when it took longer than `waited`; the
// waits overlap while the steps in flight take no longer, on the whole,
// than they took fewest at once (OverlappingWaits). Where they grow with
// the threads, the volume or the system serves them one at a time (Wine's
// server opens every file itself, one after another) or the processor is
// what they wait for, and more threads would only queue.
class ClockWaitGauge {
public:
    ClockWaitGauge(OverlappingWaits& waits, std::chrono::nanoseconds waited)
        : waits_(waits), waited_(waited), start_(Clock::now())
    {
    }

    // Starts timing anew, as after the thread has waited for work.
    void restart() { start_ = Clock::now(); }

    // Called after each step: true when it waited and the waits of all
    // threads still overlap.
    bool mostly_waiting()
    {
        const Clock::time_point now = Clock::now();
        const Clock::duration took = now - start_;
        start_ = now;
        return took > waited_ && waits_.note(took);
    }

private:
    using Clock = std::chrono::steady_clock;
    OverlappingWaits& waits_;
    std::chrono::nanoseconds waited_;
    Clock::time_point start_;
};

#if defined(__linux__)
// Whether the listings of one thread spend most of their time waiting for
// the volume: over a stretch of at least a millisecond of listing, the
// thread waited longer than it ran, and it went to sleep of its own accord
// more often than the scheduler took the processor from it (which is what a
// busy machine does, and no reason for more threads), and more than once (a
// listing through a volume that waits sleeps at the open, the lookups and
// the reads; a single sleep is more likely a lock another thread held).
// getrusage(2) with RUSAGE_THREAD gives the thread's processor time and both
// counts of context switches in one call, which is made once per stretch,
// not per folder. Linux only.
class ThreadUsageWaitGauge {
public:
    ThreadUsageWaitGauge() { restart(); }

    // Starts a new stretch, as after the thread has waited for work.
    void restart()
    {
        start_ = Clock::now();
        usage_ = thread_usage();
    }

    // Called after each listing: true once a stretch has ended with the
    // thread mostly waiting.
    bool mostly_waiting()
    {
        const Clock::time_point now = Clock::now();
        if (now - start_ < STRETCH) {
            return false;
        }
        const rusage usage = thread_usage();
        const Clock::duration ran = run_time(usage) - run_time(usage_);
        const long slept = usage.ru_nvcsw - usage_.ru_nvcsw;
        const long preempted = usage.ru_nivcsw - usage_.ru_nivcsw;
        const bool waited = now - start_ > 2 * ran && slept >= 2 && slept > preempted;
        start_ = now;
        usage_ = usage;
        return waited;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds STRETCH{1};

    static rusage thread_usage()
    {
        rusage usage{};
        ::getrusage(RUSAGE_THREAD, &usage);
        return usage;
    }
    static Clock::duration run_time(const rusage& usage)
    {
        const auto time = [](const timeval& t) {
            return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
        };
        return std::chrono::duration_cast<Clock::duration>(time(usage.ru_utime) +
                                                           time(usage.ru_stime));
    }

    Clock::time_point start_;
    rusage usage_;
};

#endif

}  // namespace quorvane
