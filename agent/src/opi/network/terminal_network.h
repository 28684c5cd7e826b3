#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.h"
#include "common/log_callback.h"
#include "http/unique_fd.h"
#include "net/socket_calls.h"

namespace brisko {

inline constexpr const char* kFirewallRuleName = "Brisko POS - pinterminal (OPI-NL)";

struct SocketAddress {
    sockaddr_storage storage{};
    int length = 0;
};

// "192.168.1.20:4101" or "[fe80::1]:4101" as a socket address; nothing when it does not read.
std::optional<SocketAddress> parse_socket_address(std::string_view text);

// A TCP connection made within `limit`, or the system's text of the connect error
// (os_error_text), or "connection timed out" when the limit ran out.
Expected<UniqueFd> connect_with_timeout(const SocketAddress& address,
                                        std::chrono::milliseconds limit);

// "ok" (the rule exists), "toegevoegd" (written) or "mislukt" (writing failed, logged).
std::string ensure_firewall_rule(const LogCallback& log, std::uint16_t device_port);

// True when a TCP connection could be made within `limit` (it is closed at once); false without
// an address.
bool terminal_reachable(const std::optional<SocketAddress>& address,
                        std::chrono::milliseconds limit);

// This PC's IPv4 addresses outside 127.0.0.0/8, in the system's order.
std::vector<std::string> local_ipv4s();

// --- The firewall rule on this system (ufw), in the pieces the rule step is made of ---

// "192.168.1.0/24" for 192.168.1.20 with 255.255.255.0 (both in host byte order).
std::string ipv4_subnet_text(std::uint32_t address, std::uint32_t netmask);

// The IPv4 networks of this PC's interfaces outside 127.0.0.0/8, each once, in the system's order.
std::vector<std::string> local_ipv4_subnets();

// Where the firewall step looks on this system; tests point it at folders of their own.
struct FirewallSetup {
    // Searched after PATH: ufw lives in the administrators' folders, which a desktop user's PATH
    // leaves out on Debian.
    std::vector<std::filesystem::path> admin_dirs{"/usr/local/sbin", "/usr/sbin", "/sbin"};
    // Readable by every user, while `ufw status` answers root alone.
    std::filesystem::path ufw_config{"/etc/ufw/ufw.conf"};
    // The networks the terminal may come from.
    std::function<std::vector<std::string>()> subnets = local_ipv4_subnets;
};

// ensure_firewall_rule with the places to look given.
std::string ensure_firewall_rule(const LogCallback& log, std::uint16_t device_port,
                                 const FirewallSetup& setup);

// True when `ufw status` output (in the C locale) holds a line with the rule's comment and the
// port's digits; the digits are a plain substring, so a rule for 41030 also counts for 4103.
bool firewall_rule_listed(std::string_view ufw_status, std::uint16_t port);

// True when `ufw status` output (in the C locale) says the firewall is not running.
bool ufw_status_inactive(std::string_view ufw_status);

// True when ufw.conf asks for the firewall at start-up (ENABLED=yes, as ufw itself reads it).
bool ufw_enabled_in_config(std::string_view config);

// The arguments of one `ufw` command that lets the device port in from `subnet`.
std::vector<std::string> ufw_allow_arguments(std::string_view subnet, std::uint16_t port);

// How a child ended, for the log: "exit code: 1", or "signal: 9 (SIGKILL)" when a signal ended it.
std::string child_status_text(int exit_code, int signal);

}  // namespace brisko
