#pragma once

#include <string>
#include <string_view>

#include "common/expected.h"

namespace brisko {

// "12,5" → "12.50": a positive amount of at most 100000 euro with two decimals, rounded half to
// even on the hundredth of the number read; else "ongeldig bedrag".
Expected<std::string> normalize_amount(std::string_view text);

}  // namespace brisko
