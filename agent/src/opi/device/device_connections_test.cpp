#include "opi/device/device_connections.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "tests/support/socket_pair.h"

namespace brisko {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(DeviceConnections, TheLongestIdleOfThoseNotServingMakesRoom) {
    const auto t = Clock::now();
    struct Case {
        std::string name;
        std::vector<ConnectionActivity> connections;
        std::optional<std::size_t> chosen;
    };
    const Case cases[] = {
        {"oldest", {{t + 2s}, {t}, {t + 1s}}, 1},
        {"the oldest is answering a question", {{t + 2s}, {t, true}, {t + 1s}}, 2},
        {"the oldest cannot be ended", {{t + 2s}, {t, false, false}, {t + 1s}}, 2},
        {"every one is serving", {{t, true}, {t + 1s, true}}, std::nullopt},
        {"a tie goes to the first", {{t + 1s}, {t}, {t}}, 1},
        {"none", {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(longest_idle(c.connections), c.chosen) << c.name;
}

// Two places: a third connection takes the place of the one heard from least recently, and
// that one's peer sees its connection end; connections in the middle of a request keep theirs.
TEST(DeviceConnections, ANewcomerTakesTheLongestIdlePlace) {
    testing::SocketPair first = testing::connected_pair();
    testing::SocketPair second = testing::connected_pair();
    testing::SocketPair third = testing::connected_pair();
    DeviceConnections connections(2);
    const auto a = connections.enter(first.server.get(), "peer-a");
    const auto b = connections.enter(second.server.get(), "peer-b");
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->replaced || b->replaced);
    connections.heard(a->id, false);  // a spoke last: b is idle longest

    const auto c = connections.enter(third.server.get(), "peer-c");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->replaced, "peer-b");
    EXPECT_EQ(connections.count(), 2u);
    ASSERT_TRUE(set_socket_timeout(second.client.get(), SO_RCVTIMEO, 10s));
    char byte = 0;
    EXPECT_EQ(receive_from(second.client.get(), &byte, 1), 0);
    connections.leave(b->id);  // b's thread ends: nothing of c's is given back
    EXPECT_EQ(connections.count(), 2u);

    connections.heard(a->id, true);
    connections.heard(c->id, true);
    testing::SocketPair fourth = testing::connected_pair();
    EXPECT_FALSE(connections.enter(fourth.server.get(), "peer-d"));
    connections.leave(a->id);
    EXPECT_TRUE(connections.enter(fourth.server.get(), "peer-d"));
}

}  // namespace
}  // namespace brisko
