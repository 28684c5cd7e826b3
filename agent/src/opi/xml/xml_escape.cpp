#include "common/utf8.h"
#include "opi/xml/xml.h"
#include "opi/xml/xml_utf8.h"

namespace brisko {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Only characters that XML 1.0 allows may leave: the rest become U+FFFD.
bool allowed_in_xml(char32_t c) {
    return c >= 0x20 ? c != 0xFFFE && c != 0xFFFF : c == U'\t' || c == U'\n' || c == U'\r';
}

}  // namespace

std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Invalid UTF-8 can only be garbled input; its bytes become U+FFFD like other unusable text.
    for_each_code_point(lossy_utf8(text), [&](char32_t c) {
        switch (c) {
            case U'"':
                out += "&#34;";
                return;
            case U'\'':
                out += "&#39;";
                return;
            case U'&':
                out += "&amp;";
                return;
            case U'<':
                out += "&lt;";
                return;
            case U'>':
                out += "&gt;";
                return;
            case U'\t':
                out += "&#x9;";
                return;
            case U'\n':
                out += "&#xA;";
                return;
            case U'\r':
                out += "&#xD;";
                return;
            default:
                break;
        }
        append_utf8(out, allowed_in_xml(c) ? c : kReplacement);
    });
    return out;
}

}  // namespace brisko
