// Parses arbitrary bytes as a terminal message, walks whatever tree comes out, and checks that
// any text, escaped, reads back through the parser as the text that XML can carry.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/utf8.h"
#include "opi/xml/xml.h"
#include "opi/xml/xml_utf8.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

// The text as XML can carry it: invalid UTF-8 and characters outside XML 1.0 become U+FFFD.
std::string carried(std::string_view bytes) {
    std::string text;
    brisko::for_each_code_point(brisko::lossy_utf8(bytes), [&](char32_t c) {
        const bool allowed =
            c == U'\t' || c == U'\n' || c == U'\r' || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
        brisko::append_utf8(text, allowed ? c : 0xFFFD);
    });
    return text;
}

void walk(const brisko::XmlElement& root) {
    for (const auto& child : root.children) {
        check(!child.name.empty());
        const brisko::XmlElement* first = brisko::find_descendant(root, child.name);
        check(first != nullptr && !brisko::find_descendants(root, child.name).empty());
        for (const auto& [name, value] : child.attributes) {
            (void)brisko::xml_escape(brisko::xml_attr(child, name) + value);
        }
        walk(child);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const auto root = brisko::parse_xml(bytes);
    if (root) {
        check(!root->name.empty());
        walk(*root);
    } else {
        check(!root.error().empty());
    }

    const std::string escaped = brisko::xml_escape(bytes);
    const auto echo = brisko::parse_xml("<A v=\"" + escaped + "\">" + escaped + "</A>");
    check(echo.has_value());
    const std::string expected = carried(bytes);
    check(brisko::xml_attr(*echo, "v") == expected && echo->text == expected);
    return 0;
}
