/*
 * Supplies the update server's base address, from the environment or else the built-in API
 * address, and vets an installer link against that base.
 */
#include "update/update_url.h"

#include "common/environment.h"

namespace brisko {

std::string update_base_url() {
    // Taken unchanged: not trimmed, and empty counts as set. Only valid UTF-8 is a text.
    if (std::optional<std::string> value = environment_value("BRISKO_POS_UPDATE_URL")) {
        return *value;
    }
    return std::string(BRISKO_API_BASE_URL) + "/downloads/brisko-pos";
}

// The link is parsed before the base, so when both are bad the link's failure is reported.
// parse_url gives hosts in lower case, so differences of case pass. Under an http base a link may
// have any scheme.
Expected<std::string> checked_download_link(std::string_view link, std::string_view base) {
    const auto parsed_link = parse_url(link);
    if (!parsed_link) return Failure{std::string(kInvalidLink)};
    const auto parsed_base = parse_url(base);
    if (!parsed_base) return Failure{std::string(kInvalidBase)};
    if (parsed_link->host != parsed_base->host) return Failure{std::string(kForeignLink)};
    if (parsed_base->scheme == "https" && parsed_link->scheme != "https") {
        return Failure{std::string(kForeignLink)};
    }
    return parsed_link->text;
}

}  // namespace brisko
