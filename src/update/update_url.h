#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/expected.h"

namespace brisko {

// The update base: BRISKO_POS_UPDATE_URL exactly as set (an empty value counts as set), else
// the maker's API followed by "/downloads/brisko-pos". Looked up afresh at each call.
std::string update_base_url();

// A URL as the URL parser reads it.
struct ParsedUrl {
    std::string text;                 // the URL as the parser writes it
    std::string scheme;               // lower case
    std::optional<std::string> host;  // lower case; none for URLs without a host
};

// The URL read by libcurl's URL parser; nothing when it does not parse.
std::optional<ParsedUrl> parse_url(std::string_view url);

// The manifest's URL: `base` + "/latest.json" with the pair t=<unix_seconds> added to its query
// ("?" or "&" as the query needs, before any fragment). A URL that does not parse is given back
// unchanged, without the time.
std::string manifest_url(std::string_view base, std::uint64_t unix_seconds);

inline constexpr std::string_view kInvalidLink = "Ongeldige downloadlink";
inline constexpr std::string_view kInvalidBase = "Ongeldige updateserver";
inline constexpr std::string_view kForeignLink = "Downloadlink hoort niet bij de updateserver";

// The installer link to request when it may be trusted: it parses, lies on the update base's
// host (ports are not compared) and is https whenever the base is. Otherwise the failure text.
Expected<std::string> checked_download_link(std::string_view link, std::string_view base);

}  // namespace brisko
