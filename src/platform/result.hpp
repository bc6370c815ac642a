#pragma once

#include <string>
#include <utility>
#include <variant>

namespace quorvane {

// What went wrong, as a value that crosses module boundaries: a code that
// tests compare and the text the user is shown.
struct Error {
    enum class Code {
        CountNotANumber,
        NotAFolder,
        CannotReadFolder,
        RenameFailed,
        ListOutOfStep,
        Stopped,  // the user stopped the work
    };
    Code code;
    std::string message;
};

// Either a value or the error that prevented it.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(state_); }
    T& value() & { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

}  // namespace quorvane
