#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brisko {

// "ongeldige berichtlengte {n} (kop {kop}, daarna {daarna})": the refused length, the header as
// shown (hex pairs, or "geen" for a message that came without one) and the bytes that had
// already arrived after it, quoted.
std::string length_error_text(std::uint64_t length, std::string_view header_shown,
                              std::string_view after);

// Header bytes as lower-case hex pairs separated by blanks: "00 00 02 58".
std::string header_hex(std::string_view header);

// Received bytes as a double-quoted text in which every character that would not show as itself
// is written with a backslash escape; invalid UTF-8 becomes U+FFFD first.
std::string quoted_received_bytes(std::string_view bytes);

// True for the characters that a quote writes as \u{…}: controls, format and private-use
// characters, unassigned code points, separators other than the blank, and combining marks.
bool shows_escaped(char32_t c);

}  // namespace brisko
