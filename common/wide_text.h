#pragma once

// Texts to and from the wide (UTF-16) strings of Windows calls; for the Windows files only.

#include <string>
#include <string_view>

#include "common/utf16.h"

namespace brisko {

// The text as Windows takes it: UTF-16, with the terminating zero unit of std::wstring.
inline std::wstring to_wide(std::string_view text) {
    const std::u16string units = to_utf16(text);
    return std::wstring(units.begin(), units.end());
}

// A wide string from Windows as UTF-8, unpaired surrogates replaced by U+FFFD.
inline std::string from_wide(std::wstring_view wide) {
    return from_utf16(std::u16string(wide.begin(), wide.end()));
}

}  // namespace brisko
