#pragma once

// Test support for unit tests: a connected TCP pair over loopback, through the program's own
// socket calls, so that it builds for every system.

#include <gtest/gtest.h>

#include <cstdint>

#include "http/unique_fd.h"
#include "net/socket_calls.h"

namespace brisko::testing {

// A listener on a free port, a client, and the accepted end.
struct SocketPair {
    UniqueFd listener;
    UniqueFd client;
    UniqueFd server;
    std::uint16_t port = 0;
};

// A client connected to the loopback port (the listener's backlog takes it).
inline UniqueFd loopback_client(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    UniqueFd client(open_tcp_socket(AF_INET));
    EXPECT_EQ(::connect(static_cast<boost::asio::detail::socket_type>(client.get()),
                        reinterpret_cast<const sockaddr*>(&address), sizeof address),
              0);
    return client;
}

inline SocketPair connected_pair() {
    SocketPair pair;
    int error = 0;
    pair.listener.reset(listen_tcp_socket(INADDR_LOOPBACK, 0, 4, error));
    EXPECT_TRUE(pair.listener) << error;
    pair.port = local_port(pair.listener.get());
    EXPECT_NE(pair.port, 0);
    pair.client = loopback_client(pair.port);
    sockaddr_storage peer{};
    pair.server.reset(accept_connection(pair.listener.get(), &peer));
    EXPECT_TRUE(pair.server);
    EXPECT_EQ(peer.ss_family, AF_INET);
    return pair;
}

}  // namespace brisko::testing
