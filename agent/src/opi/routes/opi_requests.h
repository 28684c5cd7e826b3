#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brisko {

inline constexpr std::int64_t DEFAULT_TERMINAL_PORT = 4101;
inline constexpr std::int64_t DEFAULT_DEVICE_PORT = 4103;

// The terminal settings the page sends with /opi/instellen and /opi/betaal.
struct Instelling {
    std::string terminalIp;
    std::int64_t poort = 0;
    std::int64_t toestelPoort = 0;
    std::string framing;
};

struct BetaalAanvraag {
    Instelling instelling;
    std::string bedrag;
    std::string referentie;
};

// The cashier's answer to a terminal question.
struct B {
    bool akkoord = false;
};

// Strict readers: a JSON object whose known keys have exactly their type (texts are strings,
// ports integers within 64 bits, akkoord true or false), none given twice; other keys ignored.
std::optional<Instelling> read_instelling(std::string_view body);
std::optional<BetaalAanvraag> read_betaal_aanvraag(std::string_view body);
std::optional<B> read_b(std::string_view body);

}  // namespace brisko
