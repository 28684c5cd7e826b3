#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>

namespace brisko {

// Decimal digits with an optional leading "+", as an unsigned number of type T; nothing when the
// text is empty, holds anything else, or is too large for T.
template <std::unsigned_integral T>
std::optional<T> parse_decimal(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A finite number in the shortest decimals that read back as the same double, never with an
// exponent, a whole number with ".0": 1.0, 0.005, 1000000000000000.0.
std::string plain_decimal(double value);

}  // namespace brisko
