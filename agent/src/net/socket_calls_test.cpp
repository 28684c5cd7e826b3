#include "net/socket_calls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "http/unique_fd.h"
#include "tests/support/socket_pair.h"

namespace brisko {
namespace {

using namespace std::chrono_literals;

using testing::connected_pair;
using Pair = testing::SocketPair;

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

// Shutting the connection down through a second handle ends it for every handle: the peer sees
// the end, and a receive on the first handle returns at once.
TEST(SocketCalls, ShutdownThroughASecondHandleEndsTheConnection) {
    Pair pair = connected_pair();
    UniqueFd second(duplicate_socket(pair.server.get()));
    ASSERT_TRUE(second);
    shutdown_socket(second.get());
    ASSERT_TRUE(set_socket_timeout(pair.client.get(), SO_RCVTIMEO, 10s));
    ASSERT_TRUE(set_socket_timeout(pair.server.get(), SO_RCVTIMEO, 10s));
    char byte = 0;
    EXPECT_EQ(receive_from(pair.client.get(), &byte, 1), 0);
    const std::ptrdiff_t received = receive_from(pair.server.get(), &byte, 1);
    EXPECT_TRUE(received == 0 || (received < 0 && !is_timed_out(last_socket_error())));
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
