#include <windows.h>

#include "common/lower_case.h"
#include "common/utf16.h"
#include "common/utf8.h"

namespace brisko {

namespace {

// The length of the well-formed UTF-8 character at the start of `text`, 0 when there is none.
std::size_t character_length(std::string_view text) {
    const auto b0 = static_cast<unsigned char>(text[0]);
    const std::size_t length = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    if (length > text.size() || !is_valid_utf8(text.substr(0, length))) return 0;
    return length;
}

}  // namespace

// Simple (1:1) case mapping, one character to one character, with the system's invariant
// (language-neutral) table: a name never changes length in characters.
std::string lower_case_utf8(std::string_view text) {
    std::string lower;
    lower.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = character_length(text);
        if (length == 0) {
            // A stray or cut-off byte is kept, and decoding starts afresh after it.
            lower.push_back(text[0]);
            text.remove_prefix(1);
            continue;
        }
        // The invariant table keeps U+0130 (capital I with dot above); Unicode maps it to i.
        if (text.substr(0, length) == "\xC4\xB0") {
            lower.push_back('i');
            text.remove_prefix(length);
            continue;
        }
        std::u16string units = to_utf16(text.substr(0, length));
        std::wstring wide(units.begin(), units.end());
        std::wstring mapped(wide.size(), L'\0');
        const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.c_str(),
                                      static_cast<int>(wide.size()), mapped.data(),
                                      static_cast<int>(mapped.size()), nullptr, nullptr, 0);
        if (n == static_cast<int>(wide.size())) {
            lower += from_utf16(std::u16string(mapped.begin(), mapped.end()));
        } else {
            lower.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return lower;
}

}  // namespace brisko
