#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quorvane {

// What kind of failure an error is, for the code that acts on one kind (a
// scan the user stopped, a path that is no folder) and for tests. Each layer
// names the kinds its own work fails with; two kinds are the same when their
// names are, so every name is used once.
class ErrorKind {
public:
    constexpr explicit ErrorKind(std::string_view name) : name_(name) {}

    constexpr std::string_view name() const { return name_; }

    friend constexpr bool operator==(ErrorKind, ErrorKind) = default;
    friend std::ostream& operator<<(std::ostream& out, ErrorKind kind) { return out << kind.name_; }

private:
    std::string_view name_;
};

// What went wrong, as a value that crosses module boundaries: its kind and the
// text the user is shown.
struct Error {
    ErrorKind kind;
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
