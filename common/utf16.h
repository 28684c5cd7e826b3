#pragma once

#include <string>
#include <string_view>

namespace brisko {

// The text's UTF-16 code units; bytes that are not UTF-8 become U+FFFD first. Windows takes
// every text it is handed in this form.
std::u16string to_utf16(std::string_view text);

// UTF-16 code units as UTF-8 text, each unpaired surrogate replaced by U+FFFD.
std::string from_utf16(std::u16string_view units);

}  // namespace brisko
