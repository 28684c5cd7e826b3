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

inline SocketPair connected_pair() {
    SocketPair pair;
    int error = 0;
    pair.listener.reset(listen_tcp_socket(INADDR_LOOPBACK, 0, 4, error));
    EXPECT_TRUE(pair.listener) << error;
    pair.port = local_port(pair.listener.get());
    EXPECT_NE(pair.port, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(pair.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    pair.client.reset(open_tcp_socket(AF_INET));
    EXPECT_EQ(::connect(static_cast<boost::asio::detail::socket_type>(pair.client.get()),
                        reinterpret_cast<const sockaddr*>(&address), sizeof address),
              0);
    sockaddr_storage peer{};
    pair.server.reset(accept_connection(pair.listener.get(), &peer));
    EXPECT_TRUE(pair.server);
    EXPECT_EQ(peer.ss_family, AF_INET);
    return pair;
}

}  // namespace brisko::testing
