#pragma once

// An observable settings value: a current value, and at most one subscriber
// that runs on every write, also a write that leaves the value as it was.
// Only the thread that made it reads or writes it (OwningThread).

#include <functional>
#include <utility>

#include "gui/thread_owned.hpp"

namespace quorvane {

template <class T>
class SettingsValue {
public:
    explicit SettingsValue(T initial) : value_(std::move(initial)) {}
    SettingsValue(const SettingsValue&) = delete;
    SettingsValue& operator=(const SettingsValue&) = delete;

    const T& get() const
    {
        owner_.check();
        return value_;
    }

    void set(T value)
    {
        owner_.check();
        value_ = std::move(value);
        if (subscriber_) {
            subscriber_();
        }
    }

    // Registers the one subscriber; a later call replaces it.
    void subscribe(std::function<void()> subscriber) { subscriber_ = std::move(subscriber); }

private:
    OwningThread owner_;
    T value_;
    std::function<void()> subscriber_;
};

}  // namespace quorvane
