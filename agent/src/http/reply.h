#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace brisko {

inline constexpr std::string_view kJsonContentType = "application/json";
inline constexpr std::string_view kTextContentType = "text/plain; charset=utf-8";

// The reply a route handler fills: body bytes, content type ("" sends no Content-Type header)
// and status code.
struct Reply {
    std::string body;
    std::string_view content_type;
    std::uint16_t status = 200;
};

// The value as compact JSON (object members in byte order of their keys) and one line feed.
Reply json_reply(std::uint16_t status, const nlohmann::json& value);

// JSON text written by the caller, and one line feed.
Reply json_text_reply(std::uint16_t status, std::string json);

// The text and one line feed, as text/plain.
Reply text_reply(std::uint16_t status, std::string_view text);

// {"error": text} as json_reply writes it.
Reply json_error_reply(std::uint16_t status, std::string_view text);

}  // namespace brisko
