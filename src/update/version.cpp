/*
 * Turns a version text into three unsigned numbers for is_newer, which compares them with
 * Version's defaulted ordering: major first, then minor, then patch.
 */
#include "update/version.h"

#include <array>
#include <limits>

#include "common/utf8.h"

namespace brisko {

namespace {

std::uint32_t read_piece(std::string_view piece) {
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty()) return 0;
    std::uint64_t value = 0;
    for (const char c : piece) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // The value is checked after every digit in 64 bits, so it cannot wrap before it is found
        // too large: "4294967296" reads 0.
        if (value > std::numeric_limits<std::uint32_t>::max()) return 0;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

Version parse_version(std::string_view text) {
    text = trim_unicode_whitespace(text);
    while (text.starts_with('v')) text.remove_prefix(1);
    std::array<std::uint32_t, 3> numbers{};
    for (std::uint32_t& number : numbers) {
        const std::size_t dot = text.find('.');
        number = read_piece(text.substr(0, dot));
        // On the last piece the loop stops and leaves the remaining numbers at zero, so "2" gives
        // 2.0.0.
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return {numbers[0], numbers[1], numbers[2]};
}

bool is_newer(std::string_view offered, std::string_view running) {
    return parse_version(offered) > parse_version(running);
}

}  // namespace brisko
