#include "http/tcp_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace brisko {
namespace {

using namespace std::chrono_literals;

TEST(ConnectionAcceptor, AcceptErrorsByWhatTheyMeanForTheLoop) {
    const std::pair<int, AcceptError> cases[] = {
        {ECONNABORTED, AcceptError::kConnection}, {EINTR, AcceptError::kConnection},
        {EPROTO, AcceptError::kConnection},       {EMFILE, AcceptError::kShortage},
        {ENFILE, AcceptError::kShortage},         {ENOBUFS, AcceptError::kShortage},
        {ENOMEM, AcceptError::kShortage},         {EBADF, AcceptError::kListener},
        {EINVAL, AcceptError::kListener},         {ENOTSOCK, AcceptError::kListener},
    };
    for (const auto& [error, kind] : cases) {
        EXPECT_EQ(classify_accept_error(error), kind) << error;
    }
}

UniqueFd connect_to(const UniqueFd& listener) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length);
    UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return client;
}

// Lowers the soft limit on open files for the test's span and fills every free number below it.
class FileShortage {
  public:
    FileShortage() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = 256;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held_.emplace_back(fd);
    }
    ~FileShortage() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    void end() { held_.clear(); }

  private:
    rlimit saved_{};
    std::vector<UniqueFd> held_;
};

// Three spells of shortage, each with a connection waiting: the second follows the first at
// once, the third after a quiet time. "" when all went as it should, else what went wrong. Runs in
// a child process of its own: other threads of the test program must not free descriptors
// mid-spell.
std::string shortage_scenario() {
    TcpListener bound = listen_tcp(INADDR_LOOPBACK, 0, 16);
    if (!bound.fd) return "no listener";
    // Never wait for a connection that is not there: a fault must not hang the test.
    ::fcntl(bound.fd.get(), F_SETFL, O_NONBLOCK);
    const UniqueFd listener_copy(::dup(bound.fd.get()));
    std::vector<std::string> lines;
    std::vector<bool> log_could_open;  // whether the log line could have reached its file
    ConnectionAcceptor acceptor(
        std::move(bound.fd), LogCallback([&](std::string_view line) {
            lines.emplace_back(line);
            log_could_open.push_back(UniqueFd(::open("/dev/null", O_WRONLY | O_CLOEXEC)).get() >=
                                     0);
        }),
        "Dienst", 1ms, 200ms);
    std::vector<UniqueFd> clients;
    for (int i = 0; i < 3; ++i) clients.push_back(connect_to(listener_copy));

    const std::size_t lines_after[] = {1, 1, 2};
    for (std::size_t spell = 0; spell < 3; ++spell) {
        if (spell == 2) std::this_thread::sleep_for(300ms);
        FileShortage shortage;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const Accepted next = acceptor.accept();
            if (next.socket || next.error != 0) return "a connection or an error in a shortage";
        }
        if (lines.size() != lines_after[spell]) {
            return std::to_string(lines.size()) + " log lines after spell " +
                   std::to_string(spell + 1);
        }
        shortage.end();
        // Once files are free again the waiting connection is taken.
        if (!acceptor.accept().socket) return "no connection after the shortage";
    }
    if (lines != std::vector<std::string>(
                     2, "Dienst neemt tijdelijk geen verbindingen aan: Too many open files")) {
        return "log: " + lines.front();
    }
    if (log_could_open != std::vector<bool>(2, true)) return "the log could not open its file";
    return "";
}

TEST(ConnectionAcceptor, WaitsOutAShortageOfFilesAndLogsItOncePerSpell) {
    EXPECT_EXIT(
        {
            const std::string fault = shortage_scenario();
            std::fputs(fault.c_str(), stderr);
            std::_Exit(fault.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ConnectionAcceptor, AFailedListenerEndsTheLoopWithItsError) {
    TcpListener bound = listen_tcp(INADDR_LOOPBACK, 0, 16);
    ASSERT_TRUE(bound.fd);
    UniqueFd not_listening(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ConnectionAcceptor acceptor(std::move(not_listening), LogCallback(), "Dienst", 1ms);
    const Accepted next = acceptor.accept();
    EXPECT_FALSE(next.socket);
    EXPECT_EQ(next.error, EINVAL);
}

}  // namespace
}  // namespace brisko
