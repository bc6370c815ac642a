#pragma once

// How far a long piece of work has come and whether the user asked it to
// stop, shared between the thread doing the work and the window showing it.

#include <atomic>
#include <cstdint>
#include <functional>

#include "base/result.hpp"

namespace quorvane {

class WorkProgress {
public:
    // Runs each time the work counts steps, on the thread that counts them,
    // so that tests can hold the work there; empty in the program. The work
    // is split and counted as it is without one: threads that work at once
    // may run it at once, and a thread that counts its steps in batches
    // (StepBatch) runs it once per batch.
    using Pacer = std::function<void(const WorkProgress&)>;

    WorkProgress() = default;
    explicit WorkProgress(Pacer pacer) : pacer_(std::move(pacer)) {}
    WorkProgress(const WorkProgress&) = delete;
    WorkProgress& operator=(const WorkProgress&) = delete;

    // How many steps the work has, 0 while that is not known; setting it
    // starts the count again from 0.
    void start(std::uint64_t total)
    {
        total_.store(total, std::memory_order_relaxed);
        done_.store(0, std::memory_order_relaxed);
    }
    std::uint64_t total() const { return total_.load(std::memory_order_relaxed); }

    // `count` more steps done; the pacer runs once. Several threads may
    // count steps at once.
    void step(std::uint64_t count = 1)
    {
        done_.fetch_add(count, std::memory_order_relaxed);
        if (pacer_) {
            pacer_(*this);
        }
    }
    std::uint64_t done() const { return done_.load(std::memory_order_relaxed); }

    // The work looks at this between its steps and ends early when it is
    // set; what it gives back then is incomplete and is thrown away.
    void request_stop() { stop_.store(true, std::memory_order_relaxed); }
    bool stop_requested() const { return stop_.load(std::memory_order_relaxed); }

private:
    Pacer pacer_;
    std::atomic<std::uint64_t> total_{0};
    std::atomic<std::uint64_t> done_{0};
    std::atomic<bool> stop_{false};
};

// The steps one thread counts, added to a WorkProgress (which may be
// absent) a batch at a time, and the rest when it goes: threads that add to
// one counter at every step pass it between the cores more than they work.
class StepBatch {
public:
    explicit StepBatch(WorkProgress* progress) : progress_(progress) {}
    StepBatch(const StepBatch&) = delete;
    StepBatch& operator=(const StepBatch&) = delete;
    ~StepBatch() { flush(); }

    void step()
    {
        if (++uncounted_ == BATCH) {
            flush();
        }
    }

private:
    void flush()
    {
        if (progress_ != nullptr && uncounted_ != 0) {
            progress_->step(uncounted_);
        }
        uncounted_ = 0;
    }

    static constexpr std::uint64_t BATCH = 256;

    WorkProgress* progress_;
    std::uint64_t uncounted_ = 0;
};

// Whether `progress`, which may be absent, asks the work to stop.
inline bool stop_requested(const WorkProgress* progress)
{
    return progress != nullptr && progress->stop_requested();
}

// The kind of error of work that ended because the user asked it to stop.
inline constexpr ErrorKind WORK_STOPPED{"stopped"};

}  // namespace quorvane
