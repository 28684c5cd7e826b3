/*
 * Checks and completes the pinterminal settings before they are used: the IP must parse as an IPv4
 * or IPv6 address, the framing must be one of four known names, and both ports must lie in
 * 1..65535.
 */
#include "opi/routes/terminal_settings.h"

#include "common/utf8.h"
#include "net/socket_calls.h"

namespace brisko {

namespace {

// inet_pton returns 1 only for a complete address of that family, so host names and trailing text
// fail both tests.
bool is_ip_address(const std::string& text) {
    in_addr v4{};
    in6_addr v6{};
    return inet_pton(AF_INET, text.c_str(), &v4) == 1 ||
           inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

bool is_known_framing(const std::string& framing) {
    return framing == "len4" || framing == "len4le" || framing == "len2" || framing == "geen";
}

bool is_port(std::int64_t port) {
    return port >= 1 && port <= 65535;
}

}  // namespace

std::optional<std::string> validate_settings(Instelling& settings, OpiShared& opi) {
    settings.terminalIp = std::string(trim_unicode_whitespace(settings.terminalIp));
    if (!is_ip_address(settings.terminalIp)) return "ongeldig IP-adres van de pinterminal";
    // Zero means unset: poort 0 becomes DEFAULT_TERMINAL_PORT, while 70000 is kept and fails the
    // port check below.
    if (settings.poort == 0) settings.poort = DEFAULT_TERMINAL_PORT;
    if (settings.toestelPoort == 0) settings.toestelPoort = DEFAULT_DEVICE_PORT;
    if (settings.framing.empty()) settings.framing = "len4";
    if (!is_known_framing(settings.framing))
        return "onbekende framing (len4, len4le, len2 of geen)";
    {
        // The lock is held only for the store, so the other checks run without it.
        const std::lock_guard lock(opi.mutex);
        opi.state.framing = settings.framing;
    }
    if (!is_port(settings.poort) || !is_port(settings.toestelPoort)) return "ongeldige poort";
    return std::nullopt;
}

}  // namespace brisko
