// The simulators of sim/ for the test programs that run under Wine: a Windows program cannot
// start the Linux Python, so tests/windows/sim_launcher.py (started by the Windows leg, its port
// in BRISKO_TEST_SIM_LAUNCHER) starts each one, and stops it when the connection closes.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <random>

#include "support/device_service.h"
#include "support/sim_process.h"

namespace brisko::testing {

namespace {

struct Winsock {
    Winsock() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
};

void start_winsock() {
    static const Winsock started;
}

SOCKET connect_loopback(std::uint16_t port) {
    start_winsock();
    const SOCKET link = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (link == INVALID_SOCKET) return link;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(link, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::closesocket(link);
        return INVALID_SOCKET;
    }
    return link;
}

// The socket lives in the int that holds the pipe on other systems; Windows' socket numbers
// are small handle values.
SOCKET as_socket(int value) {
    return value < 0 ? INVALID_SOCKET : static_cast<SOCKET>(value);
}

}  // namespace

SimProcess::SimProcess(const std::string& script, const std::vector<std::string>& args,
                       const std::filesystem::path& stderr_file) {
    const char* launcher = std::getenv("BRISKO_TEST_SIM_LAUNCHER");
    if (launcher == nullptr) return;
    const SOCKET link = connect_loopback(static_cast<std::uint16_t>(std::atoi(launcher)));
    if (link == INVALID_SOCKET) return;
    ready_pipe_ = static_cast<int>(link);
    nlohmann::json order = {{"script", script}, {"args", args}};
    if (!stderr_file.empty()) order["stderr"] = stderr_file.string();
    const std::string line = order.dump() + "\n";
    ::send(link, line.data(), static_cast<int>(line.size()), 0);
}

SimProcess::~SimProcess() {
    const SOCKET link = as_socket(ready_pipe_);
    if (link == INVALID_SOCKET) return;
    // Closing our side stops the simulator; the launcher's close says it is gone.
    ::shutdown(link, SD_SEND);
    char rest[256];
    while (::recv(link, rest, sizeof rest, 0) > 0) {
    }
    ::closesocket(link);
}

const std::string& SimProcess::ready_value() {
    const SOCKET link = as_socket(ready_pipe_);
    if (link == INVALID_SOCKET || !ready_value_.empty() || pid_ == 0) return ready_value_;
    pid_ = 0;  // read once
    std::string line;
    char c = 0;
    while (::recv(link, &c, 1, 0) == 1 && c != '\n') line += c;
    constexpr std::string_view kReady = "ready ";
    if (line.starts_with(kReady)) ready_value_ = line.substr(kReady.size());
    return ready_value_;
}

std::uint16_t free_port() {
    // Below the ephemeral ranges of Linux (32768) and Windows (49152): a port handed out for
    // port 0 can be taken by any outgoing connection before the test binds it.
    start_winsock();
    std::random_device seed;
    std::uniform_int_distribution<int> pick(10000, 32767);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const auto port = static_cast<std::uint16_t>(pick(seed));
        if (port == kDemoMakerPort) continue;  // the demo's and the end-to-end run's
        const SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool bound =
            ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        ::closesocket(probe);
        if (bound) return port;
    }
    return 0;
}

}  // namespace brisko::testing
