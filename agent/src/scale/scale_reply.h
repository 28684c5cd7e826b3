#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace brisko {

// What the scale's answer says, as the JSON object of a 200 reply: the weight, "no weight", the
// unstable state or the reason it could not be read, always with every received byte in "raw".
// `bytes` is not empty.
nlohmann::json parse_scale_reply(std::string_view bytes);

// A reply object as compact JSON with its members in key order, as json_reply writes it, but with
// "kg" in plain decimals at every size (1000000000000000.0, where a JSON writer puts 1e+15).
std::string write_scale_reply(const nlohmann::json& reply);

}  // namespace brisko
