#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brisko {

// How many characters of a value from outside (a page, a printer, the terminal) a log line keeps.
inline constexpr std::size_t kLogValueChars = 200;

// The text as UTF-8 (malformed bytes replaced by U+FFFD) with every control character (C0, DEL
// and C1) in its escaped form: \n, \r, \t, \0, else \u{1b} with lower-case hex digits. The
// result never holds a line break, so it cannot start a log line of its own.
std::string escape_controls(std::string_view text);

// A value from outside as it goes into a log line: controls escaped, and cut after `max_chars`
// characters with "…" so that a huge value cannot rotate the log away.
std::string log_value(std::string_view text, std::size_t max_chars = kLogValueChars);

}  // namespace brisko
