/*
 * Checks, repairs and trims UTF-8 with two decoders. decode_one accepts only a complete
 * well-formed sequence and serves is_valid_utf8 and trim_unicode_whitespace. sequence_length
 * narrows the allowed second byte per lead byte, so that lossy_utf8 replaces each maximal
 * ill-formed subsequence by one U+FFFD. Trimming steps forward from the front and, through
 * last_char_length, back from the end, and stops at the first character that is not white space or
 * does not decode.
 */
#include "common/utf8.h"

#include <cstdint>
#include <optional>

namespace brisko {

namespace {

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// Decodes the well-formed UTF-8 sequence at the start of `bytes`.
std::optional<Decoded> decode_one(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 < 0x80) return Decoded{b0, 1};
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return std::nullopt;
    }
    // A sequence cut off by the end of the input is rejected rather than read past the end.
    if (bytes.size() < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (C0 AF gives 0x2F, below the 0x80 a two-byte form needs), values past
    // U+10FFFF and surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    return Decoded{cp, length};
}

bool is_unicode_whitespace(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

// Length of the trailing character of valid UTF-8 text.
std::size_t last_char_length(std::string_view text) {
    // Walks back over continuation bytes to the lead byte. The text must not be empty, which the
    // caller checks.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return text.size() - start;
}

// How many bytes of a well-formed sequence start at `bytes`: the whole sequence when it is
// complete, else the length of its longest well-formed prefix (at least 1) as a negative number.
int sequence_length(std::string_view bytes) {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 < 0x80) return 1;
    int length = 0;
    // The narrowed bounds set below reject overlong forms, surrogates (after ED) and values past
    // U+10FFFF (after F4) already at the second byte. ED A0 80 thus fails at A0, and each of its
    // three bytes becomes its own replacement.
    unsigned char low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= bytes.size()) return -i;
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < low || b > high) return -i;
        // Only the first continuation byte is narrowed; later ones take the full 80 to BF range.
        low = 0x80, high = 0xBF;
    }
    return length;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const int length = sequence_length(bytes);
        if (length > 0) {
            text.append(bytes.substr(0, static_cast<std::size_t>(length)));
            bytes.remove_prefix(static_cast<std::size_t>(length));
        } else {
            text.append("\xEF\xBF\xBD");
            // Skips the ill-formed prefix. For E2 82 followed by x, the length is -2, so both
            // bytes become one U+FFFD and x is read next.
            bytes.remove_prefix(static_cast<std::size_t>(-length));
        }
    }
    return text;
}

bool is_valid_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto decoded = decode_one(bytes);
        if (!decoded) return false;
        bytes.remove_prefix(decoded->length);
    }
    return true;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    while (!text.empty()) {
        const auto decoded = decode_one(text);
        if (!decoded || !is_unicode_whitespace(decoded->code_point)) break;
        text.remove_prefix(decoded->length);
    }
    while (!text.empty()) {
        const std::size_t length = last_char_length(text);
        const auto decoded = decode_one(text.substr(text.size() - length));
        if (!decoded || !is_unicode_whitespace(decoded->code_point)) break;
        text.remove_suffix(length);
    }
    return text;
}

}  // namespace brisko
