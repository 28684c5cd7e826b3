#pragma once

// Test support: what an event loop and this process went through while something happened: the
// longest time the loop went without turning, the most descriptors held, and how far memory
// grew at its peak.

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace brisko::testing {

inline std::size_t open_descriptors() {
    std::error_code ignored;
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd", ignored), {}));
}

// A size from /proc/self/status in kB, such as "VmRSS:"; 0 when it cannot be read.
inline long status_kb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    }
    return 0;
}

// Notes from its making until it goes, while the event loop of this thread runs.
class LoopWatch {
  public:
    explicit LoopWatch(std::chrono::milliseconds tick = std::chrono::milliseconds(10))
        : before_kb_(status_kb("VmRSS:")), descriptors_before_(open_descriptors()) {
        // The kernel's peak starts again from now where it can.
        std::ofstream reset("/proc/self/clear_refs");
        peak_reset_ = static_cast<bool>(reset << "5" << std::flush);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { turn(); });
        timer_.start(tick);
        last_ = std::chrono::steady_clock::now();
    }

    std::chrono::milliseconds longest_pause() const { return longest_; }
    // The most descriptors held above those at the start.
    long added_descriptors() const {
        return static_cast<long>(descriptors_) - static_cast<long>(descriptors_before_);
    }
    long growth_kb() const {
        return std::max(most_kb_, peak_reset_ ? status_kb("VmHWM:") : 0L) - before_kb_;
    }

  private:
    void turn() {
        const auto now = std::chrono::steady_clock::now();
        longest_ =
            std::max(longest_, std::chrono::duration_cast<std::chrono::milliseconds>(now - last_));
        last_ = now;
        descriptors_ = std::max(descriptors_, open_descriptors());
        most_kb_ = std::max(most_kb_, status_kb("VmRSS:"));
    }

    long before_kb_;
    std::size_t descriptors_before_;
    bool peak_reset_ = false;
    QTimer timer_;
    std::chrono::steady_clock::time_point last_;
    std::chrono::milliseconds longest_{0};
    std::size_t descriptors_ = 0;
    long most_kb_ = 0;
};

}  // namespace brisko::testing
