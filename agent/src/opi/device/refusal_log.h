#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <set>
#include <string>

namespace brisko {

// Which refusals of foreign peers on the device port reach the log: the first of each address,
// then at most one line a minute with the count of the others. Any host on the shop's network
// can connect; without a bound a flood would push every payment's lines out of the log.
class RefusalLog {
  public:
    using Clock = std::chrono::steady_clock;

    // How many addresses get a line of their own; refusals of further ones are only counted.
    static constexpr std::size_t kNamedAddresses = 16;

    explicit RefusalLog(std::chrono::milliseconds quiet = std::chrono::minutes(1))
        : quiet_(quiet) {}

    // The line to log for the refusal of `peer` (the terminal's address being `expected`), if any.
    std::optional<std::string> refuse(const std::string& peer, const std::string& expected,
                                      Clock::time_point now);

    // The count of refusals not logged yet, once `quiet` has passed since the count began; for
    // the moments without a refusal (another connection, a wake-up at `due`).
    std::optional<std::string> summary(Clock::time_point now);

    // When the count that runs must be logged, so that it never waits for the next connection;
    // none while nothing is counted.
    std::optional<Clock::time_point> due() const;

    // The count not logged yet, whatever its age: the listener ends, and nothing would log it.
    std::optional<std::string> flush();

  private:
    std::chrono::milliseconds quiet_;
    std::set<std::string> named_;
    std::size_t unlogged_ = 0;
    Clock::time_point counting_since_;
};

}  // namespace brisko
