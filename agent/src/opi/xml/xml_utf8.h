#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brisko {

// One character of text that is known to be valid UTF-8, and how many bytes it takes.
struct CodePoint {
    char32_t value;
    std::size_t length;
};

// The first character of valid, non-empty UTF-8 text.
CodePoint first_code_point(std::string_view valid_utf8);

// Appends the UTF-8 form of a code point (at most U+10FFFF, no surrogate).
void append_utf8(std::string& out, char32_t code_point);

// Calls `visit(code_point)` for every character of valid UTF-8 text, in order.
template <class Visit>
void for_each_code_point(std::string_view valid_utf8, Visit&& visit) {
    while (!valid_utf8.empty()) {
        const CodePoint c = first_code_point(valid_utf8);
        visit(c.value);
        valid_utf8.remove_prefix(c.length);
    }
}

}  // namespace brisko
