#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// The remote-support set-up's attempt record: "YYYY-mm-dd N", at most three attempts a day and
// at least ten minutes between two.

namespace brisko {

inline constexpr std::uint32_t kMaxAttemptsPerDay = 3;
inline constexpr std::chrono::seconds kAttemptPause{600};

// The local date of `when` as "%Y-%m-%d".
std::string local_date(std::time_t when);

// Today's attempts so far from the record's text: the second word as an unsigned 32-bit decimal
// (an optional "+"; anything else is 0) when the first word is `today` exactly, else 0.
std::uint32_t attempts_today(std::string_view record, std::string_view today);

// Whether another attempt may start: fewer than three today, and the record not written less
// than ten minutes ago (`since_written`: now minus the record's modification time; nothing when
// there is no record). A modification time in the future does not hold the attempt back.
bool attempt_allowed(std::uint32_t attempts,
                     std::optional<std::chrono::milliseconds> since_written);

// The record of attempt number `attempt` today.
std::string attempt_record_text(std::string_view today, std::uint64_t attempt);

}  // namespace brisko
