#pragma once

#include <string>
#include <string_view>

namespace brisko {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each maximal ill-formed subsequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Removes at both ends every character that Unicode counts as white space.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace brisko
