#include "http/server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "common/file_io.h"
#include "http/unique_fd.h"
#include "opi/opi_shared.h"
#include "tests/support/temp_data_dir.h"

namespace brisko {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kRetryLine =
    " - Print-server kon niet starten: Address already in use — oude Brisko-POS.exe nog actief? "
    "Nieuwe poging over 30 seconden.\n";

UniqueFd hold_port(std::uint16_t& port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd.get(), 1);
    socklen_t length = sizeof address;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

int count_of(const std::string& text, std::string_view needle) {
    int count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

TEST(PrintServerStart, RetriesWhileThePortIsTakenAndLogsEveryTenthAttempt) {
    testing::TempDataDir dir;
    std::uint16_t port = 0;
    UniqueFd holder = hold_port(port);

    std::atomic<int> started{0};
    LogCallback log([&](std::string_view message) {
        if (message == "Print-server gestart op poort " + std::to_string(port)) ++started;
    });
    ServerOptions options;
    options.port = port;
    options.retry_interval = 5ms;
    std::thread starter([&] {
        start_print_server({"https://k.test", log, create_opi_shared(log)}, options);
    });

    // Wait for the third logged attempt (attempt 20), then free the port.
    const auto log_file = dir.path() / "log.txt";
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (count_of(read_file(log_file).value_or(""), kRetryLine) < 3 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    holder.reset();
    starter.join();

    const std::string text = read_file(log_file).value_or("");
    // Attempts 0, 10 and 20 were logged; the port came free before attempt 30 at the latest
    // only by chance, so allow that one too. Nothing else was written.
    const int retries = count_of(text, kRetryLine);
    EXPECT_TRUE(retries == 3 || retries == 4) << text;
    EXPECT_EQ(count_of(text, "\n"), retries) << text;
    EXPECT_EQ(started.load(), 1);
}

TEST(PrintServerStart, SilentConnectionsAreClosedAfterTheIdleLimit) {
    testing::TempDataDir dir;
    std::uint16_t port = 0;
    hold_port(port);  // a free port: bound and released at once

    LogCallback log([](std::string_view) {});
    ServerOptions options;
    options.port = port;
    options.idle_limit = 200ms;
    start_print_server({"https://k.test", log, create_opi_shared(log)}, options);

    // One client never sends, the other stops half-way through its head.
    for (std::string_view sent : {std::string_view(), std::string_view("GET /nope HTTP/1.1\r\n")}) {
        UniqueFd client(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address),
                  0);
        ::send(client.get(), sent.data(), sent.size(), MSG_NOSIGNAL);
        // The service closes its side without a reply; the wait is bounded so a fault cannot hang.
        const timeval bound{10, 0};
        ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        char byte = 0;
        EXPECT_EQ(::recv(client.get(), &byte, 1, 0), 0) << sent;
    }
}

}  // namespace
}  // namespace brisko
