#pragma once

// The window's values belong to the GUI thread. Long work runs on a thread
// of its own and is handed what it needs as values before it starts; these
// types make a slip into the window from that thread fail at once (in the
// tests, which run the work on its thread) instead of racing with the
// window.

#include <stdexcept>
#include <thread>
#include <utility>

namespace quorvane {

// The thread that made a value: the only one that may touch it.
class OwningThread {
public:
    // Throws std::logic_error on any other thread.
    void check() const
    {
        if (std::this_thread::get_id() != owner_) {
            throw std::logic_error("A value of the window was used off the thread that owns it.");
        }
    }

private:
    std::thread::id owner_ = std::this_thread::get_id();
};

// A value that only the thread which made it reads or writes.
template <class T>
class ThreadOwned {
public:
    const T& get() const
    {
        owner_.check();
        return value_;
    }
    // Takes the value out, leaving an empty one, to be handed to work as a
    // value and put back with set when the work has ended.
    T take()
    {
        owner_.check();
        return std::exchange(value_, T{});
    }
    // Replaces the value, giving back the one it held.
    T set(T value)
    {
        owner_.check();
        return std::exchange(value_, std::move(value));
    }

private:
    OwningThread owner_;
    T value_{};
};

}  // namespace quorvane
