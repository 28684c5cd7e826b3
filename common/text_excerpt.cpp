#include "common/text_excerpt.h"

#include <algorithm>

#include "common/utf8.h"

namespace brisko {

namespace {

constexpr std::string_view kCut = "\xE2\x80\xA6";  // …
constexpr std::size_t kTabColumns = 8;

struct Char {
    char32_t code_point;
    std::size_t length;
};

// The character at the start of valid, non-empty UTF-8 text.
Char next_char(std::string_view valid) {
    const auto lead = static_cast<unsigned char>(valid[0]);
    std::size_t length = 1;
    char32_t cp = lead;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07;
    }
    length = std::min(length, valid.size());
    for (std::size_t i = 1; i < length; ++i) {
        cp = (cp << 6) | (static_cast<unsigned char>(valid[i]) & 0x3F);
    }
    return {cp, length};
}

// Every character that a text layout may start a new line at.
bool is_line_break(char32_t c) {
    return c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

// Columns a character takes; scripts written in wide characters (and emoji) take two.
std::size_t columns(char32_t c) {
    if (c == '\t') return kTabColumns;
    return c >= 0x1100 ? 2 : 1;
}

}  // namespace

std::string excerpt(std::string_view text, ExcerptBound bound) {
    // Every character is at most four bytes: the head holds more characters than can be kept.
    const std::string_view head = text.substr(0, std::min(text.size(), bound.chars * 4 + 4));
    const std::string valid = lossy_utf8(head);
    std::string_view rest = valid;
    std::size_t chars = 0;
    std::size_t lines = 1;
    std::size_t column = 0;
    bool after_cr = false;
    while (!rest.empty()) {
        const Char c = next_char(rest);
        if (chars == bound.chars) break;
        if (is_line_break(c.code_point)) {
            // CR LF is one break.
            const bool joined = after_cr && c.code_point == '\n';
            if (!joined && lines == bound.lines) break;
            if (!joined) ++lines;
            column = 0;
        } else {
            const std::size_t width = columns(c.code_point);
            if (column + width > kExcerptLineColumns) {
                if (lines == bound.lines) break;
                ++lines;
                column = 0;
            }
            column += width;
        }
        after_cr = c.code_point == '\r';
        ++chars;
        rest.remove_prefix(c.length);
    }
    if (rest.empty() && head.size() == text.size()) return valid;
    std::string kept = valid.substr(0, valid.size() - rest.size());
    kept += kCut;
    return kept;
}

}  // namespace brisko
