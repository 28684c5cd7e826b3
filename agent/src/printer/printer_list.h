#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/lower_case.h"

namespace brisko {

// The names as the till lists them: blank names dropped, the rest sorted stably by their
// lower-case form (compared byte by byte as UTF-8), and a name equal to the one before it dropped.
std::vector<std::string> sort_printer_names(std::vector<std::string> names);

}  // namespace brisko
