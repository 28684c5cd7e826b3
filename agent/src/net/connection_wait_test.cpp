#include "net/connection_wait.h"

#include <gtest/gtest.h>

#include "http/unique_fd.h"
#include "tests/support/socket_pair.h"

namespace brisko {
namespace {

using namespace std::chrono_literals;

// The listener's wait ends empty-handed when nothing came, and with a connection as soon as one
// is pending; the connection is then taken at once.
TEST(ConnectionWait, EndsWithAConnectionOrWhenTheTimeRanOut) {
    testing::SocketPair pair = testing::connected_pair();
    EXPECT_FALSE(wait_for_connection(pair.listener.get(), 0ms));
    EXPECT_FALSE(wait_for_connection(pair.listener.get(), 50ms));

    UniqueFd client = testing::loopback_client(pair.port);
    EXPECT_TRUE(wait_for_connection(pair.listener.get(), 60s));
    UniqueFd accepted(accept_connection(pair.listener.get()));
    EXPECT_TRUE(accepted);
}

}  // namespace
}  // namespace brisko
