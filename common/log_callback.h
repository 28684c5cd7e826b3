#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace brisko {

// A shared, thread-safe sink for log messages. Every copy is the same callable; it lives until
// its last copy is released. Messages carry no time stamp and no line end.
class LogCallback {
  public:
    using Fn = std::function<void(std::string_view)>;

    LogCallback() = default;
    explicit LogCallback(Fn fn) : fn_(std::make_shared<const Fn>(std::move(fn))) {}

    void operator()(std::string_view message) const {
        if (fn_) (*fn_)(message);
    }
    explicit operator bool() const { return fn_ != nullptr; }

  private:
    std::shared_ptr<const Fn> fn_;
};

// The program's one log callback: every message goes to the log file unchanged.
LogCallback log_to_file();

}  // namespace brisko
