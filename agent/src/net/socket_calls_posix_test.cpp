#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "http/unique_fd.h"
#include "net/socket_calls.h"
#include "tests/support/socket_pair.h"

namespace brisko {
namespace {

using namespace std::chrono_literals;

// Here a receive already waiting on one handle returns too when the connection is shut down
// through another: a device-port connection ended to make room leaves at once.
TEST(SocketCallsPosix, ShutdownEndsAReceiveWaitingOnAnotherHandle) {
    testing::SocketPair pair = testing::connected_pair();
    ASSERT_TRUE(set_socket_timeout(pair.server.get(), SO_RCVTIMEO, 10s));
    UniqueFd second(duplicate_socket(pair.server.get()));
    ASSERT_TRUE(second);
    std::ptrdiff_t received = 1;
    int error = 0;
    std::thread waiting([&] {
        char byte = 0;
        received = receive_from(pair.server.get(), &byte, 1);
        if (received < 0) error = last_socket_error();
    });
    std::this_thread::sleep_for(100ms);  // let it wait; one that starts later returns at once
    shutdown_socket(second.get());
    waiting.join();
    EXPECT_TRUE(received == 0 || !is_timed_out(error)) << received << " " << error;
}

}  // namespace
}  // namespace brisko
