#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace brisko {

// The log file's size above which it is renamed to log.oud.txt before the next line.
inline constexpr std::uintmax_t kLogRotateBytes = 5'242'880;

// Appends "YYYY-mm-dd HH:MM:SS - message\n" (local time) to log.txt in the data folder. Every
// failure is ignored: logging never stops the caller.
void write_log(std::string_view message);

// One log line for a message logged at `when` (local time).
std::string format_log_line(std::time_t when, std::string_view message);

}  // namespace brisko
