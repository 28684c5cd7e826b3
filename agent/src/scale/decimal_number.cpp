#include "scale/decimal_number.h"

#include <array>

namespace brisko {

std::string plain_decimal(double value) {
    // Fixed notation of any finite double fits: at most 309 integer digits, or a fraction that
    // reaches the smallest subnormal (about 330 characters).
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed);
    std::string text(buffer.data(), result.ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace brisko
