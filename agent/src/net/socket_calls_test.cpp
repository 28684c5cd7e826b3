#include "net/socket_calls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "http/unique_fd.h"

namespace brisko {
namespace {

using namespace std::chrono_literals;

// A connected pair over loopback: a listener on a free port, a client, and the accepted end.
struct Pair {
    UniqueFd listener;
    UniqueFd client;
    UniqueFd server;
    std::uint16_t port = 0;
};

Pair connected_pair() {
    Pair pair;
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

TEST(SocketCalls, BytesBothWaysAndTheEndOfTheStream) {
    Pair pair = connected_pair();
    ASSERT_EQ(send_to(pair.client.get(), "hallo", 5), 5);
    char buffer[16];
    ASSERT_EQ(receive_from(pair.server.get(), buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "hallo");
    pair.client.reset();
    EXPECT_EQ(receive_from(pair.server.get(), buffer, sizeof buffer), 0);
}

// A receive that waits longer than its limit fails as timed out, not as a broken connection.
TEST(SocketCalls, ReceiveTimeOutIsReportedAsSuch) {
    Pair pair = connected_pair();
    ASSERT_TRUE(set_socket_timeout(pair.server.get(), SO_RCVTIMEO, 100ms));
    char byte = 0;
    EXPECT_LT(receive_from(pair.server.get(), &byte, 1), 0);
    const int error = last_socket_error();
    EXPECT_TRUE(is_timed_out(error)) << error;
    EXPECT_FALSE(is_interrupted(error));
}

// The second handle reaches the same connection and stays usable after the first is closed.
TEST(SocketCalls, DuplicateOutlivesTheOriginal) {
    Pair pair = connected_pair();
    UniqueFd second(duplicate_socket(pair.server.get()));
    ASSERT_TRUE(second);
    pair.server.reset();
    ASSERT_EQ(send_to(second.get(), "x", 1), 1);
    char byte = 0;
    ASSERT_EQ(receive_from(pair.client.get(), &byte, 1), 1);
    EXPECT_EQ(byte, 'x');
}

// A port held by a live listener is refused to a second one.
TEST(SocketCalls, SecondListenerOnALivePortIsRefused) {
    Pair pair = connected_pair();
    int error = 0;
    UniqueFd second(listen_tcp_socket(INADDR_LOOPBACK, pair.port, 4, error));
    EXPECT_FALSE(second);
    EXPECT_NE(error, 0);
}

// Sending to a peer that is gone is an error for the call, not the end of the process.
TEST(SocketCalls, SendingToAClosedPeerFails) {
    Pair pair = connected_pair();
    pair.server.reset();
    std::this_thread::sleep_for(50ms);
    const std::string chunk(65536, 'x');
    bool failed = false;
    for (int i = 0; i < 100 && !failed; ++i) {
        failed = send_to(pair.client.get(), chunk.data(), chunk.size()) < 0;
    }
    EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace brisko
