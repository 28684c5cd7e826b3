#pragma once

#include <compare>
#include <cstdint>
#include <string_view>

namespace brisko {

// The running program's version text, as shown to the operator and sent in the user agent.
inline constexpr std::string_view kRunningVersion = BRISKO_VERSION;

// Major, minor and patch; compared number by number from the left.
struct Version {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;

    auto operator<=>(const Version&) const = default;
};

// Reads "v2.0.16" and the like leniently: surrounding white space and leading lower-case "v"s
// go, pieces after the third are ignored, and a piece that is not a plain unsigned 32-bit number
// (an optional "+" and digits only) reads as 0, as does a missing one.
Version parse_version(std::string_view text);

// True when `offered` is a later version than `running`; equal or lower is up to date.
bool is_newer(std::string_view offered, std::string_view running);

}  // namespace brisko
