#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/config.h"
#include "common/expected.h"
#include "maker/http_client.h"

namespace brisko {

// The operator's texts of a pairing that did not happen.
inline constexpr std::string_view kSixDigitsText =
    "Voer de 6-cijferige setup-code in die je hebt ontvangen.";
inline constexpr std::string_view kSixDigitsTextFr =
    "Saisissez le code d'installation \xC3\xA0 6 chiffres que vous avez re\xC3\xA7u.";
inline constexpr std::string_view kNoConnectionPrefix = "kon geen verbinding maken met de server: ";
inline constexpr std::string_view kUnexpectedAnswerText = "onverwacht antwoord van de server";

// Where a pairing is exchanged and which base URLs the record gets. The built-in values come
// from the build; tests point them at a local server.
struct PairingTarget {
    std::string api_base_url;
    std::string till_base_url;
    HttpOptions http;
};

// This build's maker's API and till site with the maker's-service client settings.
PairingTarget built_in_pairing_target();

// The six ASCII digits of the operator's input, separators and anything else dropped; nothing
// unless exactly six remain.
std::optional<std::string> setup_code_digits(std::string_view code);

// The pairing request's body: {"code":"<digits>"}.
std::string activation_request_body(std::string_view digits);

// "/ip-sync/activate" under the maker's API.
std::string activation_url(std::string_view api_base_url);

// The record that the service's answer pairs this till with, or the operator's text of why not.
// The base URLs come from `target`, never from the answer.
Expected<Config> pairing_from_answer(const HttpAnswer& answer, const PairingTarget& target);

// Pairs this till: checks the code, exchanges it at the maker's service, writes config.json
// and logs the pairing. `french` picks the language of the one text that has two. Blocks for at
// most the client's time-outs; any thread may call it.
Expected<Config> activate(std::string_view code, bool french, const PairingTarget& target);

}  // namespace brisko
