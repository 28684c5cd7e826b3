#include "opi/routes/amount.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "common/utf8.h"

namespace brisko {

namespace {

constexpr std::string_view kInvalidAmount = "ongeldig bedrag";

// The whole text as a decimal number ("inf" and "nan" included), independent of the locale.
std::optional<double> read_number(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
    }
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

}  // namespace

Expected<std::string> normalize_amount(std::string_view text) {
    std::string decimal(trim_unicode_whitespace(text));
    for (char& c : decimal) {
        if (c == ',') c = '.';
    }
    const auto value = read_number(decimal);
    if (!value || !std::isfinite(*value) || *value <= 0 || *value > 100000) {
        return Failure{std::string(kInvalidAmount)};
    }
    // Fixed notation with a precision rounds the exact binary value, ties to even.
    char buffer[32];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, *value, std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}

}  // namespace brisko
