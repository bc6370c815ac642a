#pragma once

// Where the GUI thread is while it processes no event: with
// QUORVANE_BENCH_STALL_MS set, a watcher thread looks at the GUI thread
// whenever it has not ticked for that many milliseconds, and every 20 ms
// after that while the stall lasts, and prints its scheduler state (R
// running or waiting for a core, S sleeping, D waiting in the kernel) and
// its stack to standard error. It is a tool for finding long gaps, not a
// part of the figures.

#include <execinfo.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace quorvane::bench {

class StallWatch {
public:
    StallWatch()
    {
        const char* limit = std::getenv("QUORVANE_BENCH_STALL_MS");
        if (limit == nullptr) {
            return;
        }
        limit_ms_ = std::atoi(limit);
        gui_thread_ = static_cast<pid_t>(::syscall(SYS_gettid));
        struct sigaction action {};
        action.sa_handler = &StallWatch::take_stack;
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGUSR2, &action, nullptr);
        tick();
        watcher_ = std::jthread([this](std::stop_token stop) { watch(stop); });
    }
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // Called on the GUI thread at each tick of its timer.
    void tick() { last_tick_ns_.store(now_ns(), std::memory_order_relaxed); }

    // Watches from here on, printing `what` with every stall; nullptr stops
    // watching.
    void watch_as(const char* what) { label_.store(what); }

private:
    static long long now_ns()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    static void take_stack(int)
    {
        frames_ = ::backtrace(stack_, MAX_FRAMES);
        taken_.store(true, std::memory_order_release);
    }

    std::string state_of_gui_thread() const { return state_of(gui_thread_); }

    static std::string state_of(pid_t thread)
    {
        const std::string task = "/proc/self/task/" + std::to_string(thread);
        std::ifstream stat(task + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t paren = line.rfind(')');
        std::string state =
            paren != std::string::npos && paren + 2 < line.size() ? line.substr(paren + 2, 1) : "?";
        std::ifstream wchan(task + "/wchan");
        std::string channel;
        std::getline(wchan, channel);
        std::ifstream syscall_file(task + "/syscall");
        std::string call;
        std::getline(syscall_file, call);
        std::istringstream words(call);
        std::string number;
        words >> number;
        return state + " wchan=" + channel + " syscall=" + number;
    }

    void watch(std::stop_token stop)
    {
        long long sampled_at = 0;
        while (!stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const char* label = label_.load();
            const long long last = last_tick_ns_.load(std::memory_order_relaxed);
            if (label == nullptr) {
                sampled_at = last;
                continue;
            }
            const long long stalled_ms = (now_ns() - last) / 1'000'000;
            if (stalled_ms < limit_ms_ || (sampled_at == last && stalled_ms < next_sample_ms_)) {
                if (sampled_at != last) {
                    next_sample_ms_ = limit_ms_;
                }
                continue;
            }
            sampled_at = last;
            next_sample_ms_ = stalled_ms + 20;
            const std::string state = state_of_gui_thread();
            taken_.store(false);
            ::syscall(SYS_tgkill, ::getpid(), gui_thread_, SIGUSR2);
            while (!taken_.load(std::memory_order_acquire) && !stop.stop_requested()) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            const long long signalled_ms = (now_ns() - last) / 1'000'000;
            std::fprintf(stderr, "stall [%s] %lld ms (stack at %lld ms), state %s\n", label,
                         stalled_ms, signalled_ms, state.c_str());
            ::backtrace_symbols_fd(stack_, frames_, 2);
            if (state[0] == 'S') {
                print_other_threads();
            }
        }
    }

    // While the GUI thread waits, where the threads it waits for are.
    void print_other_threads()
    {
        const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
            const pid_t thread = std::stoi(entry.path().filename().string());
            if (thread == self || thread == gui_thread_) {
                continue;
            }
            const std::string state = state_of(thread);
            if (state[0] == 'S' && state.find("futex") != std::string::npos) {
                continue;  // an idle thread
            }
            taken_.store(false);
            ::syscall(SYS_tgkill, ::getpid(), thread, SIGUSR2);
            for (int i = 0; i < 100 && !taken_.load(std::memory_order_acquire); ++i) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            std::fprintf(stderr, "  thread %d: %s\n", thread, state.c_str());
            ::backtrace_symbols_fd(stack_, frames_, 2);
        }
    }

    static constexpr int MAX_FRAMES = 40;
    static inline void* stack_[MAX_FRAMES];
    static inline int frames_ = 0;
    static inline std::atomic<bool> taken_{false};

    int limit_ms_ = 0;
    long long next_sample_ms_ = 0;
    pid_t gui_thread_ = 0;
    std::atomic<long long> last_tick_ns_{0};
    std::atomic<const char*> label_{nullptr};
    std::jthread watcher_;
};

}  // namespace quorvane::bench
