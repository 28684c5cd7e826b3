// The terminal's connect as Windows runs it: a refusal reads as a refusal, a peer that never
// answers as a time-out.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "opi/network/terminal_network.h"
#include "opi/os_error.h"

namespace brisko {
namespace {

using namespace std::chrono_literals;

SocketAddress loopback(std::uint16_t port) {
    return *parse_socket_address("127.0.0.1:" + std::to_string(port));
}

// A loopback listener on a port of the system's choosing that never accepts; with a backlog of 0
// its queue fills with the first connection and later ones go unanswered, as towards a terminal
// that is switched off.
struct SilentListener {
    UniqueFd socket;
    std::uint16_t port = 0;
    std::vector<UniqueFd> queued;

    SilentListener() {
        int error = 0;
        socket.reset(listen_tcp_socket(INADDR_LOOPBACK, 0, 0, error));
        if (socket) port = local_port(socket.get());
    }

    // Fills the queue; false when every connection was taken after all.
    bool fill() {
        for (int attempt = 0; attempt < 16; ++attempt) {
            auto connection = connect_with_timeout(loopback(port), 200ms);
            if (!connection) return connection.error() == "connection timed out";
            queued.push_back(std::move(*connection));
        }
        return false;
    }
};

// A port that nothing listens on: taken from the system, then let go.
std::uint16_t closed_port() {
    int error = 0;
    UniqueFd listener(listen_tcp_socket(INADDR_LOOPBACK, 0, 1, error));
    return listener ? local_port(listener.get()) : 0;
}

TEST(WindowsConnect, ARefusalIsARefusalAndOnlySilenceTimesOut) {
    SilentListener silent;
    ASSERT_TRUE(silent.socket);
    ASSERT_TRUE(silent.fill()) << "every connection was taken";
    const std::uint16_t refusing = closed_port();
    ASSERT_NE(refusing, 0);
    const struct {
        const char* name;
        std::uint16_t port;
        std::chrono::milliseconds limit;
        std::string failure;
    } cases[] = {
        // A wait that missed the refusal would run out the limit and read as a time-out.
        {"refused", refusing, 30s, os_error_text(WSAECONNREFUSED)},
        {"unanswered", silent.port, 500ms, "connection timed out"},
    };
    for (const auto& c : cases) {
        const auto connection = connect_with_timeout(loopback(c.port), c.limit);
        ASSERT_FALSE(connection) << c.name;
        EXPECT_EQ(connection.error(), c.failure) << c.name;
    }
}

TEST(WindowsConnect, AnAnsweringListenerGivesAConnection) {
    int error = 0;
    UniqueFd listener(listen_tcp_socket(INADDR_LOOPBACK, 0, 4, error));
    ASSERT_TRUE(listener) << error;

    auto connection = connect_with_timeout(loopback(local_port(listener.get())), 30s);

    ASSERT_TRUE(connection) << connection.error();
    UniqueFd accepted(accept_connection(listener.get()));
    ASSERT_TRUE(accepted);
    ASSERT_TRUE(set_socket_timeout(connection->get(), SO_RCVTIMEO, 30s));
    ASSERT_EQ(send_to(accepted.get(), "x", 1), 1);
    char byte = 0;
    EXPECT_EQ(receive_from(connection->get(), &byte, 1), 1);
    EXPECT_EQ(byte, 'x');
}

}  // namespace
}  // namespace brisko
