#include "common/log_text.h"

#include <algorithm>
#include <cstdio>

#include "common/utf8.h"

namespace brisko {

namespace {

constexpr std::string_view kCut = "\xE2\x80\xA6";  // …

bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

void append_escaped(std::string& out, char32_t c) {
    switch (c) {
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\0':
            out += "\\0";
            return;
        default: {
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(c));
            out += escaped;
        }
    }
}

// Length of the character that starts at `lead` in valid UTF-8.
std::size_t char_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    return 4;
}

// Escapes the valid UTF-8 text, stopping after `max_chars` characters; true when it stopped early.
bool escape_into(std::string& out, std::string_view valid, std::size_t max_chars) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < valid.size(); ++count) {
        if (count == max_chars) return true;
        const auto lead = static_cast<unsigned char>(valid[i]);
        const std::size_t length = std::min(char_length(lead), valid.size() - i);
        char32_t c = lead;
        if (length == 2)
            c = ((lead & 0x1F) << 6) | (static_cast<unsigned char>(valid[i + 1]) & 0x3F);
        if (length <= 2 && is_control(c)) {
            append_escaped(out, c);
        } else {
            out.append(valid.substr(i, length));
        }
        i += length;
    }
    return false;
}

}  // namespace

std::string escape_controls(std::string_view text) {
    std::string out;
    escape_into(out, lossy_utf8(text), std::string_view::npos);
    return out;
}

std::string log_value(std::string_view text, std::size_t max_chars) {
    // Only the part that can be kept is decoded: a value of megabytes costs no more than a short
    // one.
    const std::string_view head = text.substr(0, std::min(text.size(), max_chars * 4 + 4));
    std::string out;
    if (escape_into(out, lossy_utf8(head), max_chars) || head.size() < text.size()) out += kCut;
    return out;
}

}  // namespace brisko
