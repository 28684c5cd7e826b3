/*
 * Turns "host:port" or "[IPv6]:port" text into a socket address held in SocketAddress, checks
 * whether a terminal answers by a timed connect, and writes an IPv4 network in prefix form.
 * parse_port serves both address forms, and terminal_reachable passes a parsed address on to
 * connect_with_timeout, keeping only whether it succeeded.
 */
#include <bit>
#include <charconv>
#include <cstring>

#include "opi/network/terminal_network.h"

namespace brisko {

namespace {

// The port after the colon: decimal digits only, 0 to 65535.
std::optional<std::uint16_t> parse_port(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint16_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports out of range for "65536" and above, so those fail here; leading zeros
    // pass, "04101" reading as 4101.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<SocketAddress> parse_socket_address(std::string_view text) {
    SocketAddress address;
    // Example: "[fe80::1]:4101" puts "]:" at 8, which gives host "fe80::1" and port text "4101".
    if (text.starts_with('[')) {
        const auto close = text.find("]:");
        if (close == std::string_view::npos) return std::nullopt;
        const std::string host(text.substr(1, close - 1));
        const auto port = parse_port(text.substr(close + 2));
        sockaddr_in6 v6{};
        // A host that inet_pton does not read as IPv6, or a bad port, gives nothing.
        if (!port || ::inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) != 1) return std::nullopt;
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(*port);
        // length tells the connect call how many bytes of storage hold the address, and so which
        // family it is.
        std::memcpy(&address.storage, &v6, sizeof v6);
        address.length = sizeof v6;
        return address;
    }
    // The first colon splits the text, so an unbracketed IPv6 text such as "fe80::1:4101" gives
    // host "fe80", which inet_pton refuses.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string host(text.substr(0, colon));
    const auto port = parse_port(text.substr(colon + 1));
    sockaddr_in v4{};
    if (!port || ::inet_pton(AF_INET, host.c_str(), &v4.sin_addr) != 1) return std::nullopt;
    v4.sin_family = AF_INET;
    // The port is stored in network byte order.
    v4.sin_port = htons(*port);
    std::memcpy(&address.storage, &v4, sizeof v4);
    address.length = sizeof v4;
    return address;
}

bool terminal_reachable(const std::optional<SocketAddress>& address,
                        std::chrono::milliseconds limit) {
    // Without an address no connect is tried; a connection that is made goes out of scope with the
    // temporary result.
    if (!address) return false;
    return connect_with_timeout(*address, limit).has_value();
}

std::string ipv4_subnet_text(std::uint32_t address, std::uint32_t netmask) {
    const std::uint32_t network = address & netmask;
    return std::to_string(network >> 24) + "." + std::to_string((network >> 16) & 0xFF) + "." +
           std::to_string((network >> 8) & 0xFF) + "." + std::to_string(network & 0xFF) + "/" +
           std::to_string(std::popcount(netmask));
}

}  // namespace brisko
