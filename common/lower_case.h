#pragma once

#include <string>
#include <string_view>

namespace brisko {

// The text with every character lower-cased by simple (1:1) case mapping, with the system's own
// Unicode tables; bytes that are not UTF-8 stay as they are.
std::string lower_case_utf8(std::string_view text);

}  // namespace brisko
