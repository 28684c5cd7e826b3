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

// Two places: a newcomer takes the place of the connection heard from least recently, whose
// peer sees the connection end; ended connections whose threads have not left yet hold up
// further room, and connections in the middle of a request keep their places.
TEST(DeviceConnections, ANewcomerTakesTheLongestIdlePlaceWithinBounds) {
    DeviceConnections connections(2);
    std::vector<testing::SocketPair> pairs;
    for (int i = 0; i < 6; ++i) pairs.push_back(testing::connected_pair());
    const auto enter = [&](int i) {
        return connections.enter(pairs[i].server.get(), "peer-" + std::string(1, char('a' + i)));
    };
    const auto a = enter(0);
    const auto b = enter(1);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->replaced || b->replaced);
    connections.heard(a->id, false);  // a spoke last: b is idle longest

    const auto c = enter(2);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->replaced, "peer-b");
    EXPECT_EQ(connections.count(), 2u);
    ASSERT_TRUE(set_socket_timeout(pairs[1].client.get(), SO_RCVTIMEO, 10s));
    char byte = 0;
    EXPECT_EQ(receive_from(pairs[1].client.get(), &byte, 1), 0);

    const auto d = enter(3);  // a now is idle longest
    ASSERT_TRUE(d);
    EXPECT_EQ(d->replaced, "peer-a");
    EXPECT_FALSE(enter(4));  // b's and a's threads have not left: no more room is made
    connections.leave(b->id);
    const auto e = enter(4);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->replaced, "peer-c");
    EXPECT_EQ(connections.count(), 2u);

    connections.leave(a->id);
    connections.leave(c->id);
    connections.heard(d->id, true);
    connections.heard(e->id, true);
    EXPECT_FALSE(enter(5));  // both are answering a request
    connections.leave(d->id);
    const auto f = enter(5);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->replaced);
}

}  // namespace
}  // namespace brisko
