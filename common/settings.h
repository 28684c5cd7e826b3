#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace brisko {

// The operator's settings in instellingen.json: a JSON object whose keys stay in byte order.
// A missing, unreadable or broken file reads as the empty object.
nlohmann::json load_settings();

// Sets one key and rewrites the whole file (compact, keys in byte order). Failures are ignored:
// the setting is then simply not stored.
void set_setting(std::string_view key, nlohmann::json value);

// "stil" or "venster" when the file says so exactly; "auto" otherwise.
std::string print_mode();

// The till's zoom factor, 0.5 to 1.5; 0.9 when the file holds no usable number.
double zoom_factor();

// The pure halves of the above, on the file's text and on a loaded object.
nlohmann::json parse_settings(std::string_view text);
std::string print_mode_of(const nlohmann::json& settings);
double zoom_factor_of(const nlohmann::json& settings);

}  // namespace brisko
