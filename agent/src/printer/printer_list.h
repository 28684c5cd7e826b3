#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brisko {

// The names as the till lists them: blank names dropped, the rest sorted stably by their
// lower-case form (compared byte by byte as UTF-8), and a name equal to the one before it dropped.
std::vector<std::string> sort_printer_names(std::vector<std::string> names);

// The text with every character lower-cased; bytes that are not UTF-8 stay as they are.
std::string lower_case_utf8(std::string_view text);

}  // namespace brisko
