/*
 * Tests the POSIX network functions against real sockets on loopback: parse_socket_address on
 * accepted and refused texts, connect_with_timeout for success, refusal, IPv6 and time-out,
 * terminal_reachable, the local address lists and ipv4_subnet_text. Listeners bind to port 0 so
 * the system picks a free port, which the helper reads back. The address helpers decode
 * SocketAddress storage by family, so results can be compared as text and numbers.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

#include "opi/network/terminal_network.h"

namespace brisko {
namespace {

using namespace std::chrono_literals;

// A loopback listener on a port of the system's choosing; it never accepts unless a test does.
struct Listener {
    UniqueFd fd;
    std::uint16_t port = 0;
};

// Returns a Listener with an empty fd and port 0 when socket, bind or listen fails, which tests
// check or skip on; backlog goes straight to listen.
Listener listen_on_loopback(int family, int backlog) {
    Listener listener{UniqueFd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0))};
    // Zeroed storage leaves the port at 0, so bind lets the system choose one.
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof v4;
    } else {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
        length = sizeof v6;
    }
    if (!listener.fd || ::bind(listener.fd.get(), reinterpret_cast<sockaddr*>(&storage), length) ||
        ::listen(listener.fd.get(), backlog)) {
        return {};
    }
    ::getsockname(listener.fd.get(), reinterpret_cast<sockaddr*>(&storage), &length);
    // getsockname above filled storage with the bound address; its port comes back in network
    // order.
    listener.port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in&>(storage).sin_port
                                            : reinterpret_cast<sockaddr_in6&>(storage).sin6_port);
    return listener;
}

// A loopback port that nothing listens on: taken from the system, then let go.
std::uint16_t closed_loopback_port() {
    // The temporary listener closes at the end of this statement, leaving its port with nothing
    // listening.
    return listen_on_loopback(AF_INET, 1).port;
}

SocketAddress loopback(std::uint16_t port) {
    // Tests only pass texts that parse, so the result is dereferenced unchecked.
    return *parse_socket_address("127.0.0.1:" + std::to_string(port));
}

// The address part of a parsed address, written back as text.
std::string host_text(const SocketAddress& address) {
    // Sized for IPv6, which also fits IPv4, and zeroed so a failed conversion gives an empty
    // string.
    char text[INET6_ADDRSTRLEN] = {};
    if (address.storage.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address.storage).sin_addr, text,
                    sizeof text);
    } else {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address.storage).sin6_addr,
                    text, sizeof text);
    }
    return text;
}

std::uint16_t port_of(const SocketAddress& address) {
    return ntohs(address.storage.ss_family == AF_INET
                     ? reinterpret_cast<const sockaddr_in&>(address.storage).sin_port
                     : reinterpret_cast<const sockaddr_in6&>(address.storage).sin6_port);
}

TEST(NetSocketAddress, ReadsIpv4AndBracketedIpv6WithADecimalPort) {
    // length is the size the parser must report for the family; the IPv4-mapped case stays an IPv6
    // address of sockaddr_in6 size.
    const struct {
        const char* text;
        int family;
        const char* host;
        std::uint16_t port;
        socklen_t length;
    } cases[] = {
        {"192.168.1.20:4101", AF_INET, "192.168.1.20", 4101, sizeof(sockaddr_in)},
        {"0.0.0.0:0", AF_INET, "0.0.0.0", 0, sizeof(sockaddr_in)},
        {"10.0.0.1:65535", AF_INET, "10.0.0.1", 65535, sizeof(sockaddr_in)},
        {"[::1]:4101", AF_INET6, "::1", 4101, sizeof(sockaddr_in6)},
        {"[fe80::1:2]:80", AF_INET6, "fe80::1:2", 80, sizeof(sockaddr_in6)},
        {"[::ffff:192.168.1.20]:4101", AF_INET6, "::ffff:192.168.1.20", 4101, sizeof(sockaddr_in6)},
    };
    for (const auto& c : cases) {
        const auto address = parse_socket_address(c.text);
        ASSERT_TRUE(address) << c.text;
        EXPECT_EQ(address->storage.ss_family, c.family) << c.text;
        EXPECT_EQ(address->length, c.length) << c.text;
        EXPECT_EQ(host_text(*address), c.host) << c.text;
        EXPECT_EQ(port_of(*address), c.port) << c.text;
    }
}

TEST(NetSocketAddress, RefusesEverythingElse) {
    const char* cases[] = {
        "terminal.local:4101",  // host names are not looked up
        "localhost:4101",
        "192.168.1.20",  // no port
        "192.168.1.20:",
        "192.168.1.20:70000",
        "192.168.1.20:65536",
        "192.168.1.20:-1",
        "192.168.1.20:+80",
        "192.168.1.20:8 0",
        "192.168.1.20:0x50",
        "192.168.1.20:80:90",
        "192.168.1.2O:80",
        "192.168.1:80",
        " 192.168.1.20:80",
        "[fe80::1%eth0]:80",  // zone ids
        "[fe80::1%2]:80",
        "::1:80",  // IPv6 without brackets
        "fe80::1:4101",
        "[::1]",
        "[::1]:",
        "[::1]80",
        "[192.168.1.20]:80",
        "",
        ":80",
    };
    // Each text above, from missing ports to zone ids, must be refused.
    for (const char* text : cases) EXPECT_FALSE(parse_socket_address(text)) << text;
}

TEST(NetConnect, GivesABlockingConnectedSocketThatStaysOutOfChildProcesses) {
    const auto listener = listen_on_loopback(AF_INET, 4);
    ASSERT_TRUE(listener.fd);

    auto connection = connect_with_timeout(loopback(listener.port), 2s);

    ASSERT_TRUE(connection) << connection.error();
    // connect_with_timeout cleared O_NONBLOCK after connecting, and FD_CLOEXEC is still set.
    EXPECT_EQ(::fcntl(connection->get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(connection->get(), F_GETFD) & FD_CLOEXEC, 0);
    UniqueFd accepted(::accept(listener.fd.get(), nullptr, nullptr));
    ASSERT_TRUE(accepted);
    // MSG_NOSIGNAL turns a broken connection into a failed send instead of a SIGPIPE ending the
    // test process.
    ASSERT_EQ(::send(connection->get(), "x", 1, MSG_NOSIGNAL), 1);
    char byte = 0;
    EXPECT_EQ(::recv(accepted.get(), &byte, 1, 0), 1);
    EXPECT_EQ(byte, 'x');
}

TEST(NetConnect, ReachesAnIpv6Listener) {
    const auto listener = listen_on_loopback(AF_INET6, 4);
    // listen_on_loopback returns an empty fd when ::1 cannot be bound.
    if (!listener.fd) GTEST_SKIP() << "no IPv6 loopback here";

    const auto connection =
        connect_with_timeout(*parse_socket_address("[::1]:" + std::to_string(listener.port)), 2s);

    EXPECT_TRUE(connection) << connection.error();
}

TEST(NetConnect, AClosedPortGivesTheSystemsText) {
    const auto connection = connect_with_timeout(loopback(closed_loopback_port()), 2s);

    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error(), "Connection refused (os error 111)");
}

// A listener with a full accept queue drops further connection requests unanswered, so the
// connect hangs as it would towards a terminal that is switched off, without leaving loopback.
TEST(NetConnect, AnUnansweredConnectTimesOut) {
    // Backlog 0 asks for the shortest accept queue, and nothing ever accepts from it.
    const auto listener = listen_on_loopback(AF_INET, 0);
    ASSERT_TRUE(listener.fd);

    std::vector<UniqueFd> queued;
    std::optional<std::string> failure;
    // Successful connections stay open in queued so they keep filling the queue; each attempt
    // stops after 200 ms, and the first failure ends the loop.
    for (int attempt = 0; attempt < 16 && !failure; ++attempt) {
        auto connection = connect_with_timeout(loopback(listener.port), 200ms);
        if (connection) {
            queued.push_back(std::move(*connection));
        } else {
            failure = connection.error();
        }
    }

    // If all 16 connects succeeded, the queue never filled and no time-out was seen.
    ASSERT_TRUE(failure) << "every connection was taken";
    EXPECT_EQ(*failure, "connection timed out");
}

TEST(NetReachable, OnlyAnAnsweringPortIsReachable) {
    const auto listener = listen_on_loopback(AF_INET, 4);
    ASSERT_TRUE(listener.fd);

    EXPECT_TRUE(terminal_reachable(loopback(listener.port), 2s));
    EXPECT_FALSE(terminal_reachable(loopback(closed_loopback_port()), 2s));
    // No address at all counts as unreachable.
    EXPECT_FALSE(terminal_reachable(std::nullopt, 2s));
}

TEST(NetReachable, ClosesTheTestConnectionWithoutSendingAnything) {
    const auto listener = listen_on_loopback(AF_INET, 4);
    ASSERT_TRUE(listener.fd);

    ASSERT_TRUE(terminal_reachable(loopback(listener.port), 2s));

    UniqueFd accepted(::accept(listener.fd.get(), nullptr, nullptr));
    ASSERT_TRUE(accepted);
    // A connection left open would otherwise hang the test instead of failing it.
    const timeval patience{5, 0};
    ::setsockopt(accepted.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    // The receive time-out set above makes recv return -1 after 5 seconds instead of blocking when
    // the connection stayed open.
    char byte = 0;
    // 0 means the peer closed in order with no byte sent before.
    EXPECT_EQ(::recv(accepted.get(), &byte, 1, 0), 0);
}

TEST(NetLocalAddresses, ListsOnlyNonLoopbackIpv4InDottedDecimal) {
    for (const auto& address : local_ipv4s()) {
        in_addr parsed{};
        // Parsing and writing back must give the same text, so the list may hold only canonical
        // dotted decimal.
        ASSERT_EQ(::inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
        char canonical[INET_ADDRSTRLEN];
        ::inet_ntop(AF_INET, &parsed, canonical, sizeof canonical);
        EXPECT_EQ(address, canonical);
        EXPECT_FALSE(address.starts_with("127.")) << address;
    }
}

TEST(NetLocalAddresses, EverySubnetHoldsALocalAddress) {
    const auto addresses = local_ipv4s();
    const auto subnets = local_ipv4_subnets();
    EXPECT_EQ(addresses.empty(), subnets.empty());
    for (const auto& subnet : subnets) {
        const auto slash = subnet.find('/');
        ASSERT_NE(slash, std::string::npos) << subnet;
        const int prefix = std::stoi(subnet.substr(slash + 1));
        in_addr network{};
        ASSERT_EQ(::inet_pton(AF_INET, subnet.substr(0, slash).c_str(), &network), 1) << subnet;
        // Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined; /24 gives
        // ~0 << 8 = 0xFFFFFF00.
        const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
        const bool holds = std::any_of(addresses.begin(), addresses.end(), [&](const auto& a) {
            in_addr ip{};
            ::inet_pton(AF_INET, a.c_str(), &ip);
            // The subnet text must be the network itself, so some local address masked by its
            // prefix has to equal it exactly.
            return (ntohl(ip.s_addr) & mask) == ntohl(network.s_addr);
        });
        EXPECT_TRUE(holds) << subnet;
    }
}

TEST(NetSubnet, WritesTheNetworkAndItsPrefixLength) {
    const struct {
        // Values are in host byte order, first octet in the top byte.
        std::uint32_t address, netmask;
        const char* text;
    } cases[] = {
        {0xC0A80114, 0xFFFFFF00, "192.168.1.0/24"},  // 192.168.1.20
        {0x0A010203, 0xFF000000, "10.0.0.0/8"},      // 10.1.2.3
        {0xA9FE0707, 0xFFFF0000, "169.254.0.0/16"},  // 169.254.7.7
        {0xAC1F2A05, 0xFFFFFFF0, "172.31.42.0/28"},  // 172.31.42.5
        {0x0A080005, 0xFFFFFFFF, "10.8.0.5/32"},     // point to point
    };
    for (const auto& c : cases) EXPECT_EQ(ipv4_subnet_text(c.address, c.netmask), c.text);
}

}  // namespace
}  // namespace brisko
