#include "main/pairing/activation.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "common/log.h"

#if !defined(BRISKO_API_BASE_URL) || !defined(BRISKO_TILL_BASE_URL)
#error "BRISKO_API_BASE_URL and BRISKO_TILL_BASE_URL must be set by the build"
#endif

namespace brisko {

namespace {

using json = nlohmann::json;

// The body as JSON, or a discarded value when it is not JSON.
json parse_body(const std::string& body) {
    return json::parse(body, nullptr, false);
}

// The answer's store id as text: a string as is, an integer that fits in 64 signed bits in
// decimal, "" for anything else.
std::string store_id_text(const json& answer) {
    if (!answer.is_object()) return {};
    const auto it = answer.find("store_id");
    if (it == answer.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return {};
        return std::to_string(value);
    }
    if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
    return {};
}

// The answer's token, "" when it is missing or not a string.
std::string token_text(const json& answer) {
    if (!answer.is_object()) return {};
    const auto it = answer.find("token");
    return it != answer.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An error answer's message: a string, or the strings of an array joined with ", ".
std::string message_text(const json& answer) {
    if (!answer.is_object()) return {};
    const auto it = answer.find("message");
    if (it == answer.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    std::string joined;
    if (!it->is_array()) return joined;
    bool first = true;
    for (const auto& item : *it) {
        if (!item.is_string()) continue;
        if (!first) joined += ", ";
        joined += item.get<std::string>();
        first = false;
    }
    return joined;
}

}  // namespace

PairingTarget built_in_pairing_target() {
    return {BRISKO_API_BASE_URL, BRISKO_TILL_BASE_URL, HttpOptions{}};
}

std::optional<std::string> setup_code_digits(std::string_view code) {
    std::string digits;
    for (const char c : code) {
        if (c >= '0' && c <= '9') digits.push_back(c);
    }
    if (digits.size() != 6) return std::nullopt;
    return digits;
}

std::string activation_request_body(std::string_view digits) {
    return json{{"code", std::string(digits)}}.dump();
}

std::string activation_url(std::string_view api_base_url) {
    return std::string(api_base_url) + "/ip-sync/activate";
}

Expected<Config> pairing_from_answer(const HttpAnswer& answer, const PairingTarget& target) {
    // A body beyond the client's bound was not read whole: it counts as no JSON at all.
    const json body = answer.cut ? json(json::value_t::discarded) : parse_body(answer.body);
    if (answer.status >= 400) {
        std::string message = message_text(body);
        if (!message.empty()) return Failure{std::move(message)};
        return Failure{"de server gaf een fout terug (code " + std::to_string(answer.status) + ")"};
    }
    if (body.is_discarded()) return Failure{std::string(kUnexpectedAnswerText)};
    std::string token = token_text(body);
    if (token.empty()) return Failure{std::string(kUnexpectedAnswerText)};
    return Config{store_id_text(body), std::move(token), target.till_base_url, target.api_base_url};
}

Expected<Config> activate(std::string_view code, bool french, const PairingTarget& target) {
    const auto digits = setup_code_digits(code);
    if (!digits) return Failure{std::string(french ? kSixDigitsTextFr : kSixDigitsText)};

    auto answer =
        HttpClient(target.http)
            .post_json(activation_url(target.api_base_url), activation_request_body(*digits));
    if (!answer) return Failure{std::string(kNoConnectionPrefix) + answer.error()};

    auto config = pairing_from_answer(*answer, target);
    if (!config) return config;
    if (auto failure = save_config(*config)) return Failure{std::move(*failure)};
    write_log("Geactiveerd voor zaak " + config->store_id);
    return config;
}

}  // namespace brisko
