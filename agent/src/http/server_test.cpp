#include "http/server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

UniqueFd connect_client(std::uint16_t port) {
    UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Every wait for the service is bounded, so that a fault fails the test instead of hanging.
    const timeval bound{10, 0};
    ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    return client;
}

// Everything the service sends until it closes (or the 10 s bound runs out).
std::string read_to_end(const UniqueFd& client) {
    std::string received;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(client.get(), buffer, sizeof buffer, 0)) > 0;) {
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
}

std::string http_exchange(std::uint16_t port, std::string_view request) {
    const UniqueFd client = connect_client(port);
    ::send(client.get(), request.data(), request.size(), MSG_NOSIGNAL);
    return read_to_end(client);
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

// A service on a free port with the given options, logging into `lines`.
struct TestService {
    explicit TestService(ServerOptions options_in) : options(std::move(options_in)) {
        UniqueFd holder = hold_port(options.port);  // a free port: bound and released at once
        holder.reset();
        log = LogCallback([this](std::string_view line) {
            const std::lock_guard lock(mutex);
            lines.emplace_back(line);
        });
        start_print_server({"https://k.test", log, create_opi_shared(log)}, options);
    }
    std::vector<std::string> log_lines() {
        const std::lock_guard lock(mutex);
        return lines;
    }

    ServerOptions options;
    LogCallback log;
    std::mutex mutex;
    std::vector<std::string> lines;
};

constexpr std::string_view kNoThreadReply =
    "HTTP/1.1 503 Service Unavailable\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Access-Control-Allow-Origin: *\r\n"
    "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
    "Access-Control-Allow-Headers: Content-Type\r\n"
    "Access-Control-Allow-Private-Network: true\r\n"
    "Content-Length: 76\r\n"
    "Connection: close\r\n\r\n"
    "de apparaatdienst kan deze aanvraag nu niet behandelen, probeer het opnieuw\n";

TEST(PrintServerThreads, AWorkerThatCannotStartFailsOnlyItsConnection) {
    testing::TempDataDir dir;
    auto refuse = std::make_shared<std::atomic<bool>>(false);
    ServerOptions options;
    options.start_thread = [refuse](std::function<void()> work) {
        if (refuse->load()) return false;
        return start_detached_thread(std::move(work));
    };
    TestService service(options);
    const std::string request = "GET /nope HTTP/1.1\r\nConnection: close\r\n\r\n";

    refuse->store(true);
    for (int i = 0; i < 2; ++i) {
        const UniqueFd client = connect_client(service.options.port);
        ::send(client.get(), request.data(), request.size(), MSG_NOSIGNAL);
        // The head has come before the accept loop looks at the connection only when the loop
        // is slower than the client; either way a 503 comes and the connection closes.
        const std::string reply = read_to_end(client);
        EXPECT_TRUE(reply == kNoThreadReply ||
                    reply.ends_with("\r\n\r\nde apparaatdienst kan deze aanvraag nu niet "
                                    "behandelen, probeer het opnieuw\n"))
            << reply;
    }
    EXPECT_EQ(service.log_lines(),
              (std::vector<std::string>{
                  "Print-server gestart op poort " + std::to_string(service.options.port),
                  "Print-server kon een verbinding niet behandelen: geen nieuwe taak mogelijk",
                  "Print-server kon een verbinding niet behandelen: geen nieuwe taak mogelijk"}));

    refuse->store(false);
    EXPECT_TRUE(
        http_exchange(service.options.port, request).starts_with("HTTP/1.1 404 Not Found\r\n"));
}

TEST(PrintServerThreads, TheLoopThreadIsRetriedLikeABusyPort) {
    testing::TempDataDir dir;
    auto failures = std::make_shared<std::atomic<int>>(2);
    ServerOptions options;
    options.retry_interval = 1ms;
    options.start_thread = [failures](std::function<void()> work) {
        if (failures->fetch_sub(1) > 0) return false;
        return start_detached_thread(std::move(work));
    };
    TestService service(options);
    EXPECT_TRUE(
        http_exchange(service.options.port, "GET /nope HTTP/1.1\r\nConnection: close\r\n\r\n")
            .starts_with("HTTP/1.1 404 Not Found\r\n"));
    // Attempt 0 was logged, attempts 1 and 2 were not.
    const std::string text = read_file(dir.path() / "log.txt").value_or("");
    EXPECT_EQ(count_of(text,
                       " - Print-server kon niet starten: geen nieuwe taak mogelijk — "
                       "oude Brisko-POS.exe nog actief? Nieuwe poging over 30 seconden.\n"),
              1)
        << text;
    EXPECT_EQ(count_of(text, "\n"), 1) << text;
}

// Sends `bytes` one at a time, `gap` apart, until all are sent or the service closes; returns
// how many it took.
std::size_t trickle(const UniqueFd& client, std::string_view bytes, std::chrono::milliseconds gap) {
    for (std::size_t sent = 0; sent < bytes.size(); ++sent) {
        if (::send(client.get(), bytes.data() + sent, 1, MSG_NOSIGNAL) != 1) return sent;
        std::this_thread::sleep_for(gap);
        char byte = 0;
        const ssize_t n = ::recv(client.get(), &byte, 1, MSG_DONTWAIT | MSG_PEEK);
        if (n == 0 || (n > 0 && sent + 1 < bytes.size())) return sent + 1;  // closed or answered
    }
    return bytes.size();
}

TEST(PrintServerDeadlines, AHeadOrBodyTrickledInIsCutOffAtItsDeadline) {
    testing::TempDataDir dir;
    ServerOptions options;
    options.head_limit = 300ms;
    options.body_limit = 300ms;
    TestService service(options);  // the idle limit stays 60 s: every single wait is short

    // 200 bytes at one per 20 ms take 4 s: far past either deadline.
    const std::string slow_head = "GET /nope HTTP/1.1\r\nX-Slow: " + std::string(200, 'a');
    {
        const UniqueFd client = connect_client(service.options.port);
        EXPECT_LT(trickle(client, slow_head, 20ms), slow_head.size());
        EXPECT_EQ(read_to_end(client), "");  // closed without an answer
    }
    {
        // The body's bytes that came in time stand as the body: the route answers them.
        const UniqueFd client = connect_client(service.options.port);
        const std::string head = "POST /nope HTTP/1.1\r\nContent-Length: 200\r\n\r\n";
        ::send(client.get(), head.data(), head.size(), MSG_NOSIGNAL);
        EXPECT_LT(trickle(client, std::string(200, 'b'), 20ms), 200u);
        EXPECT_TRUE(read_to_end(client).starts_with("HTTP/1.1 404 Not Found\r\n"));
    }
    // A client that is quick enough is served as always, also when its head comes in pieces.
    {
        const UniqueFd client = connect_client(service.options.port);
        const std::string request =
            "POST /nope HTTP/1.1\r\nConnection: close\r\nContent-Length: 3\r\n\r\nabc";
        EXPECT_EQ(trickle(client, request, 1ms), request.size());
        EXPECT_TRUE(read_to_end(client).starts_with("HTTP/1.1 404 Not Found\r\n"));
    }
}

TEST(PrintServerBounds, TheRefusalBeyondTheBoundDoesNotWaitForSilentClients) {
    testing::TempDataDir dir;
    ServerOptions options;
    options.max_connections = 2;
    TestService service(options);

    // Two connections hold every place; forty more say nothing at all.
    std::vector<UniqueFd> silent;
    for (int i = 0; i < 42; ++i) silent.push_back(connect_client(service.options.port));
    const std::string reply =
        http_exchange(service.options.port, "GET /nope HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << reply;
    EXPECT_TRUE(reply.ends_with("\r\n\r\nte veel verbindingen tegelijk, probeer het opnieuw\n"))
        << reply;
    // The silent ones beyond the bound were answered at once too.
    EXPECT_TRUE(read_to_end(silent.back()).starts_with("HTTP/1.1 503 Service Unavailable\r\n"));
}

}  // namespace
}  // namespace brisko
