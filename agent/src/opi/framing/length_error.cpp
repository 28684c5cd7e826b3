/*
 * Builds the error text for a refused message length: the length, the header as given, and the
 * bytes already received after it, quoted. header_hex supplies the header part for a real header,
 * and callers with no header pass their own text. quoted_received_bytes escapes the tail so that
 * control and invisible characters stay readable.
 */
#include "opi/framing/length_error.h"

#include <cstdio>

#include "common/utf8.h"
#include "opi/xml/xml_utf8.h"

namespace brisko {

// header_shown is inserted as given, which lets a caller with no header pass a word in place of
// hex.
std::string length_error_text(std::uint64_t length, std::string_view header_shown,
                              std::string_view after) {
    std::string text = "ongeldige berichtlengte " + std::to_string(length) + " (kop ";
    text += header_shown;
    text += ", daarna ";
    text += quoted_received_bytes(after);
    text += ')';
    return text;
}

// Bytes are cast to unsigned char so that 0xff prints as "ff". Blanks go only between pairs, so an
// empty header gives empty text.
std::string header_hex(std::string_view header) {
    std::string text;
    for (const char byte : header) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(byte));
        if (!text.empty()) text += ' ';
        text += pair;
    }
    return text;
}

std::string quoted_received_bytes(std::string_view bytes) {
    std::string text = "\"";
    for_each_code_point(lossy_utf8(bytes), [&](char32_t c) {
        switch (c) {
            case U'"':
                text += "\\\"";
                return;
            case U'\\':
                text += "\\\\";
                return;
            case U'\0':
                text += "\\0";
                return;
            case U'\t':
                text += "\\t";
                return;
            case U'\n':
                text += "\\n";
                return;
            case U'\r':
                text += "\\r";
                return;
            default:
                break;
        }
        if (shows_escaped(c)) {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c));
            text += escape;
        } else {
            append_utf8(text, c);
        }
    });
    text += '"';
    return text;
}

}  // namespace brisko
