#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace brisko {

// What the scale's answer says, as the JSON object of a 200 reply: the weight, "no weight", the
// unstable state or the reason it could not be read, always with every received byte in "raw".
// `bytes` is not empty.
nlohmann::json parse_scale_reply(std::string_view bytes);

}  // namespace brisko
