#pragma once

// Work on many items that each may wait for the system: lookups on a volume
// that answers each one after a delay (a network share, a FUSE volume, a
// disk whose cache is cold). Lookups answered from the cache take about a
// microsecond and are best shared between the two cores; lookups that wait
// are best kept many at a time in flight, so that their waits overlap.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/wait_gauge.hpp"
#include "base/work_progress.hpp"

namespace quorvane {

// At most this many threads work on one list, so at most this many of its
// lookups wait at once. A network share or a FUSE volume answers many
// requests side by side; 32 waits of 1 ms overlapped bring a lookup down to
// about 30 µs, near a lookup on a local disk, while 32 threads that find
// nothing to wait for cost little more than their start (about 1 ms in all).
inline constexpr std::size_t MAX_WAITS_IN_FLIGHT = 32;

// How many items a thread takes in one go at most, while they do not wait;
// while they wait it takes one at a time, so that the waits spread over all
// threads.
inline constexpr std::size_t MOST_ITEMS_AT_ONCE = 64;

// A `two_threads_from` for run_waiting_work: more threads start only while
// the items wait.
inline constexpr std::size_t ONLY_WHILE_WAITING = static_cast<std::size_t>(-1);

namespace detail {

// The items of one run_waiting_work, cut into as many stripes as threads
// may run, and its threads. Each thread starts in a stripe of its own, the
// threads' stripes spread evenly over the list, and goes on to the next
// stripes once its own is done. The threads thus work on items far apart
// in the list: a batch lists the files of one folder together, and a volume
// may answer the lookups of one folder one at a time (many FUSE volumes do),
// so items far apart are the ones whose waits can overlap. Two threads
// work through the list's halves, each in order, as work that shares the
// two cores best does.
class WaitingWork {
public:
    static constexpr std::size_t STRIPES = MAX_WAITS_IN_FLIGHT;

    WaitingWork(std::size_t count, const WorkProgress* progress) : progress_(progress)
    {
        for (std::size_t s = 0; s < STRIPES; ++s) {
            stripes_[s].next.store(count * s / STRIPES, std::memory_order_relaxed);
            stripes_[s].end = count * (s + 1) / STRIPES;
        }
    }

    // The stripe where the thread-th thread started (0: the calling thread)
    // begins: the stripes' numbers with their bits reversed, so that the
    // first two threads start at either half, the first four at the
    // quarters, and so on.
    static std::size_t first_stripe(std::size_t thread)
    {
        std::size_t stripe = 0;
        for (std::size_t bit = 1, reversed = STRIPES / 2; bit < STRIPES;
             bit <<= 1, reversed >>= 1) {
            if ((thread & bit) != 0) {
                stripe |= reversed;
            }
        }
        return stripe;
    }

    // Takes the next items of the stripe `stripe`, at most `most`, or of the
    // stripes after it once it is done, `stripe` following: [begin, end),
    // empty when all are taken or a stop is asked for.
    std::pair<std::size_t, std::size_t> take(std::size_t& stripe, std::size_t most)
    {
        if (stop_requested(progress_)) {
            return {0, 0};
        }
        for (std::size_t tried = 0; tried < STRIPES; ++tried) {
            Stripe& at = stripes_[stripe];
            if (at.next.load(std::memory_order_relaxed) < at.end) {
                const std::size_t begin = at.next.fetch_add(most, std::memory_order_relaxed);
                if (begin < at.end) {
                    return {begin, std::min(begin + most, at.end)};
                }
            }
            stripe = (stripe + 1) % STRIPES;
        }
        return {0, 0};
    }

    // Notes that a run of items waited `wait` for each; true while the waits
    // overlap (OverlappingWaits).
    bool waits_overlap(std::chrono::nanoseconds wait) { return waits_.note(wait); }

    // Starts one more thread running work(work, false, its first stripe),
    // unless MAX_WAITS_IN_FLIGHT threads run already, all items are taken,
    // or the system has refused a thread before.
    template <class Work>
    void add_thread(const Work& work)
    {
        std::size_t running = threads_.load(std::memory_order_relaxed);
        do {
            if (running >= MAX_WAITS_IN_FLIGHT || refused_.load(std::memory_order_relaxed) ||
                all_taken()) {
                return;
            }
        } while (!threads_.compare_exchange_weak(running, running + 1, std::memory_order_relaxed));
        const std::size_t stripe = first_stripe(running);
        const std::lock_guard lock(mutex_);
        try {
            helpers_.emplace_back([&work, stripe] { work(work, false, stripe); });
        } catch (const std::system_error&) {
            // Too many threads, or no memory for a stack: the threads that
            // run take the items left.
            refused_.store(true, std::memory_order_relaxed);
            threads_.fetch_sub(1, std::memory_order_relaxed);
        }
    }

    // Waits until every thread started has ended, those started meanwhile
    // included.
    void join_all()
    {
        for (;;) {
            std::jthread helper;
            {
                const std::lock_guard lock(mutex_);
                if (helpers_.empty()) {
                    return;
                }
                helper = std::move(helpers_.back());
                helpers_.pop_back();
            }
            helper.join();
        }
    }

private:
    bool all_taken() const
    {
        return std::all_of(stripes_.begin(), stripes_.end(), [](const Stripe& stripe) {
            return stripe.next.load(std::memory_order_relaxed) >= stripe.end;
        });
    }

    // Each on a cache line of its own: threads take from their stripes at
    // once.
    struct alignas(64) Stripe {
        std::atomic<std::size_t> next{0};
        std::size_t end = 0;
    };

    const WorkProgress* const progress_;
    std::array<Stripe, STRIPES> stripes_;
    std::atomic<std::size_t> threads_{1};
    OverlappingWaits waits_;
    std::atomic<bool> refused_{false};
    std::mutex mutex_;
    std::vector<std::jthread> helpers_;
};

}  // namespace detail

// Works on the items [0, count) and returns when all are done, or, once
// `progress` (which may be absent) asks to stop, when the items begun are
// done. Each thread makes its worker with make_worker(on_calling_thread)
// and hands it the items in runs: worker(begin, end). The calling thread
// works too; from `two_threads_from` items on one helper thread starts at
// once, as for work that shares the two cores. While the items wait for
// the system, and their waits overlap, each run that waited starts one
// more thread, up to MAX_WAITS_IN_FLIGHT, so that their number doubles with
// each wait; items that do not wait start none. Where the system cannot
// start a thread, the threads that run do the work: it is the same, only
// slower.
template <class MakeWorker>
void run_waiting_work(std::size_t count, std::size_t two_threads_from, const WorkProgress* progress,
                      MakeWorker make_worker)
{
    using Clock = std::chrono::steady_clock;
    detail::WaitingWork shared(count, progress);
    const auto work = [&](const auto& self, bool on_calling_thread, std::size_t stripe) -> void {
        auto worker = make_worker(on_calling_thread);
        std::size_t most = 1;
        for (;;) {
            const auto [begin, end] = shared.take(stripe, most);
            if (begin == end) {
                return;
            }
            const Clock::time_point start = Clock::now();
            worker(begin, end);
            const auto each = std::chrono::duration_cast<std::chrono::nanoseconds>(
                (Clock::now() - start) / (end - begin));
            if (each > WAITED) {
                most = 1;
                if (shared.waits_overlap(each)) {
                    shared.add_thread(self);
                }
            } else {
                most = std::min(most * 2, MOST_ITEMS_AT_ONCE);
            }
        }
    };
    if (count >= two_threads_from) {
        shared.add_thread(work);
    }
    work(work, true, detail::WaitingWork::first_stripe(0));
    shared.join_all();
}

}  // namespace quorvane
