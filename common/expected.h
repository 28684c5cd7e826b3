#pragma once

#include <string>
#include <utility>
#include <variant>

namespace brisko {

// A failure as the operator or the log sees it: one text.
struct Failure {
    std::string text;
};

// A result or the text of why there is none (std::expected arrives with C++23).
template <class T>
class Expected {
  public:
    Expected(T value) : state_(std::move(value)) {}
    Expected(Failure failure) : state_(std::move(failure)) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const std::string& error() const { return std::get<1>(state_).text; }

  private:
    std::variant<T, Failure> state_;
};

}  // namespace brisko
