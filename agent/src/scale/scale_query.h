#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "scale/serial_port.h"

namespace brisko {

// The value of the first "key=value" pair of the query with exactly that key, with every "%20"
// turned into a blank and nothing else decoded; "" when there is none.
std::string query_value(std::string_view query, std::string_view key);

// One reading's port and line settings, taken from the /scale/weight query.
struct ScaleSettings {
    std::string port;  // upper-cased, exactly the name that is opened
    std::uint32_t baud = 9600;
    std::uint8_t data_bits = 8;
    Parity parity = Parity::none;
    std::uint8_t stop_bits = 1;

    bool operator==(const ScaleSettings&) const = default;
};

// Why a query was turned away: the text of the 400 reply.
struct QueryRefusal {
    std::string_view text;

    bool operator==(const QueryRefusal&) const = default;
};

inline constexpr std::string_view kBadPortName = "ongeldige poort (bv. COM2)";
inline constexpr std::string_view kBadPortNumber = "ongeldige poort";
inline constexpr std::string_view kBadBaud = "ongeldige baudrate";
inline constexpr std::string_view kBadDataBits = "databits moet 7 of 8 zijn";
inline constexpr std::string_view kBadParity = "ongeldige pariteit";
inline constexpr std::string_view kBadStopBits = "stopbits moet 1 of 2 zijn";

// The settings of the query, or the refusal of the first key that is wrong, in the order port,
// baud, bits, parity, stop.
std::variant<ScaleSettings, QueryRefusal> check_scale_query(std::string_view query);

}  // namespace brisko
