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

// A value that long work reads in place, by a const reference, while it
// runs: too large to copy for each piece of work. Its owner lends it for
// the time of the work, and every write checks that it is not lent, so a
// change while the work reads it fails at once instead of racing with it.
class Lending {
public:
    class Lent {
    public:
        explicit Lent(int& count) : count_(&count) { ++*count_; }
        Lent(const Lent&) = delete;
        Lent& operator=(const Lent&) = delete;
        ~Lent() { --*count_; }

    private:
        int* count_;
    };

    // Lent until the returned value goes out of scope.
    [[nodiscard]] Lent lend()
    {
        owner_.check();
        return Lent(count_);
    }
    // Throws std::logic_error while the value is lent or off its thread.
    void check_writable() const
    {
        owner_.check();
        if (count_ > 0) {
            throw std::logic_error("A value of the window was changed while long work read it.");
        }
    }

private:
    OwningThread owner_;
    int count_ = 0;
};

}  // namespace quorvane
