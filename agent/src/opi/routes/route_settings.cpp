// /opi/info and /opi/instellen: the link's own state and the terminal settings.

#include "opi/device/device_listener.h"
#include "opi/network/terminal_network.h"
#include "opi/routes/opi_requests.h"
#include "opi/routes/opi_route_handlers.h"
#include "opi/routes/payment_registry.h"
#include "opi/routes/terminal_settings.h"

namespace brisko {

// Reports the version, whether a device listener exists and its port (0 when there is none), and
// the local IPv4 addresses. The listener is read under the state's mutex.
Reply opi_info(OpiShared& opi) {
    const std::lock_guard lock(opi.mutex);
    const auto& listener = opi.state.listener;
    return json_reply(200, {{"versie", kOpiVersion},
                            {"luistert", listener.has_value()},
                            {"toestelPoort", listener ? listener->port : 0},
                            {"lokaleIPs", local_ipv4s()}});
}

// The steps run in order: read the body, validate and complete the settings, then start the device
// listener, which answers 500 if it fails. After that come the firewall rule for the device port
// and a reachability probe of the terminal. An unreachable terminal still gives a 200, with ok
// false and a message naming the address and port.
Reply opi_instellen(const std::shared_ptr<OpiShared>& opi, std::string_view body) {
    auto settings = read_instelling(body);
    if (!settings) return json_error_reply(400, kBadRequest);
    if (const auto error = validate_settings(*settings, *opi)) return json_error_reply(400, *error);
    const auto device_port = static_cast<std::uint16_t>(settings->toestelPoort);
    const auto terminal_port = static_cast<std::uint16_t>(settings->poort);
    if (const auto error = ensure_device_listener(opi, device_port, settings->terminalIp)) {
        return json_error_reply(500, *error);
    }
    const std::string firewall = ensure_firewall_rule(opi->log_callback, device_port);
    // The address goes through terminal_addr_text, so an IPv6 terminal is bracketed before its
    // text is parsed into a socket address. The probe is bounded by timings.reachable.
    const bool reachable = terminal_reachable(
        parse_socket_address(terminal_addr_text(settings->terminalIp, terminal_port)),
        opi->timings.reachable);
    const std::string melding =
        reachable ? "Pinterminal bereikbaar."
                  : "Pinterminal niet bereikbaar op " + settings->terminalIp + ":" +
                        std::to_string(terminal_port) +
                        ". Controleer IP-adres, poort en of de terminal aan staat.";
    return json_reply(200, {{"ok", reachable},
                            {"melding", melding},
                            {"firewall", firewall},
                            {"lokaleIPs", local_ipv4s()},
                            {"versie", kOpiVersion}});
}

}  // namespace brisko
