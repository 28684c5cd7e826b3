/*
 * Decodes the first character of valid UTF-8 text and encodes a code point back into UTF-8;
 * for_each_code_point walks text with the decoder, moving ahead by each character's length.
 */
#include "opi/xml/xml_utf8.h"

namespace brisko {

CodePoint first_code_point(std::string_view valid_utf8) {
    const auto b0 = static_cast<unsigned char>(valid_utf8[0]);
    std::size_t length = 1;
    char32_t value = b0;
    // The lead byte fixes the length and gives its payload bits, and each continuation byte adds
    // six more: for C3 A9 the length is 2 and the value starts at 0x03, then (0x03 << 6) | 0x29
    // gives U+00E9.
    if (b0 >= 0xF0) {
        length = 4, value = b0 & 0x07;
    } else if (b0 >= 0xE0) {
        length = 3, value = b0 & 0x0F;
    } else if (b0 >= 0xC0) {
        length = 2, value = b0 & 0x1F;
    }
    // The caller vouches for validity; the bound only keeps a broken promise inside the text.
    if (length > valid_utf8.size()) length = valid_utf8.size();
    for (std::size_t i = 1; i < length; ++i) {
        value = (value << 6) | (static_cast<unsigned char>(valid_utf8[i]) & 0x3F);
    }
    return {value, length};
}

// The byte count follows from the code point's range: U+00E9 is below 0x800, so two bytes, 0xC0 |
// 3 = C3 and 0x80 | 0x29 = A9.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace brisko
