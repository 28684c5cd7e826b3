/*
 * Turns the /scale/weight query into ScaleSettings. check_scale_query reads port, baud, bits,
 * parity and stop in that order and returns a QueryRefusal at the first wrong one. A numeric key
 * that is absent, or does not parse into its width, takes a default; a value that parses but is
 * not allowed is refused.
 */
#include "scale/scale_query.h"

#include <algorithm>
#include <initializer_list>

#include "scale/decimal_number.h"

namespace brisko {

namespace {

// ASCII case mapping is enough: no other character maps onto the letters of "COM" or of the
// parity words, and a port name with anything but ASCII after "COM" is refused anyway.
std::string ascii_upper(std::string text) {
    std::ranges::transform(text, text.begin(),
                           [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    return text;
}

std::string ascii_lower(std::string text) {
    std::ranges::transform(text, text.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return text;
}

// Only an exact "%20" turns into a blank; any other "%" is copied, so "%2520" stays "%2520".
std::string replace_encoded_blanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        if (text.starts_with("%20")) {
            out.push_back(' ');
            text.remove_prefix(3);
        } else {
            out.push_back(text.front());
            text.remove_prefix(1);
        }
    }
    return out;
}

// A number the query key holds, or the fallback when it holds none that fits the width.
template <typename T>
T number_or(std::string_view query, std::string_view key, T fallback) {
    // bits=300 does not fit uint8_t and so becomes the fallback 8, while bits=255 parses and is
    // refused later. A leading "-" also gives the fallback.
    return parse_decimal<T>(query_value(query, key)).value_or(fallback);
}

bool is_one_of(std::uint32_t value, std::initializer_list<std::uint32_t> allowed) {
    return std::ranges::find(allowed, value) != allowed.end();
}

}  // namespace

// Each turn takes the pair up to the next "&", compares the part before its first "=" with the
// key, and then drops that pair. A pair with no "=" never matches.
std::string query_value(std::string_view query, std::string_view key) {
    while (true) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        if (const auto eq = pair.find('=');
            eq != std::string_view::npos && pair.substr(0, eq) == key) {
            return replace_encoded_blanks(pair.substr(eq + 1));
        }
        if (amp == std::string_view::npos) return {};
        query.remove_prefix(amp + 1);
    }
}

std::variant<ScaleSettings, QueryRefusal> check_scale_query(std::string_view query) {
    ScaleSettings settings;

    settings.port = ascii_upper(query_value(query, "port"));
    const std::string_view port = settings.port;
    // The digits after "COM" go through parse_decimal, so "COM03" and "COM+5" pass and stay as
    // typed, while "COM" alone and "COM 3" are refused.
    if (port.size() <= 3 || !port.starts_with("COM")) return QueryRefusal{kBadPortName};
    const auto number = parse_decimal<std::uint32_t>(port.substr(3));
    if (!number) return QueryRefusal{kBadPortName};
    // COM4294967295 parses and lands here with kBadPortNumber; COM4294967296 overflows 32 bits and
    // was refused above with kBadPortName.
    if (*number < 1 || *number > 64) return QueryRefusal{kBadPortNumber};

    settings.baud = number_or<std::uint32_t>(query, "baud", 9600);
    if (!is_one_of(settings.baud, {1200, 2400, 4800, 9600, 19200})) return QueryRefusal{kBadBaud};

    settings.data_bits = number_or<std::uint8_t>(query, "bits", 8);
    if (!is_one_of(settings.data_bits, {7, 8})) return QueryRefusal{kBadDataBits};

    // An absent or empty parity means none; the Dutch words stand beside the English ones.
    const std::string parity = ascii_lower(query_value(query, "parity"));
    if (parity.empty() || parity == "none" || parity == "geen") {
        settings.parity = Parity::none;
    } else if (parity == "odd" || parity == "oneven") {
        settings.parity = Parity::odd;
    } else if (parity == "even") {
        settings.parity = Parity::even;
    } else {
        return QueryRefusal{kBadParity};
    }

    settings.stop_bits = number_or<std::uint8_t>(query, "stop", 1);
    if (!is_one_of(settings.stop_bits, {1, 2})) return QueryRefusal{kBadStopBits};

    return settings;
}

}  // namespace brisko
