#include "http/reply.h"

namespace brisko {

Reply json_reply(std::uint16_t status, const nlohmann::json& value) {
    // Texts that reach us as bytes (printer names, raw replies) could hold invalid UTF-8; the
    // writer replaces such bytes instead of failing the reply.
    return json_text_reply(status,
                           value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Reply json_text_reply(std::uint16_t status, std::string json) {
    json.push_back('\n');
    return Reply{std::move(json), kJsonContentType, status};
}

Reply text_reply(std::uint16_t status, std::string_view text) {
    std::string body;
    body.reserve(text.size() + 1);
    body.append(text).push_back('\n');
    return Reply{std::move(body), kTextContentType, status};
}

Reply json_error_reply(std::uint16_t status, std::string_view text) {
    return json_reply(status, nlohmann::json{{"error", text}});
}

}  // namespace brisko
