#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brisko {

// The pairing record kept in config.json.
struct Config {
    std::string store_id;
    std::string token;
    std::string kassa_url;
    std::string api_url;

    bool operator==(const Config&) const = default;
};

// The record in config.json when it is readable and paired; nothing otherwise (silently).
std::optional<Config> load_config();

// Reads the record from the file's text: an object with the four keys in any order, or an array
// of at most four strings. Nothing when the text is invalid or the token is blank.
std::optional<Config> parse_config(std::string_view text);

// config.json exactly as it is written: one key per line, in the record's order.
std::string config_json_text(const Config& config);

// Writes config.json whole (owner-only, replaced atomically). The error is the operator's text.
std::optional<std::string> save_config(const Config& config);

// The till's base URL: kassa_url trimmed (TILL_BASE_URL when blank) without trailing "/".
std::string till_base_url(std::string_view kassa_url);

}  // namespace brisko
