// The terminal's network on Windows: connect with a time-out through a non-blocking Winsock
// socket, and the PC's IPv4 addresses from the IP Helper's adapter list.

#include "net/socket_calls.h"
// After the socket headers:
#include <iphlpapi.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "opi/network/terminal_network.h"
#include "opi/os_error.h"

namespace brisko {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kConnectTimedOut = "connection timed out";

// The adapter list with unicast addresses and prefixes; no anycast, multicast or DNS servers.
constexpr ULONG kAdapterFlags = GAA_FLAG_INCLUDE_PREFIX | GAA_FLAG_SKIP_ANYCAST |
                                GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;

bool set_blocking(NativeSocket socket, bool blocking) {
    u_long non_blocking = blocking ? 0 : 1;
    return ::ioctlsocket(static_cast<SOCKET>(socket), FIONBIO, &non_blocking) == 0;
}

// Waits for a connect in progress to settle: 0 when it succeeded, the error code when it failed,
// -1 when the deadline came first. select, not WSAPoll: before Windows 10 version 2004 WSAPoll
// never reports a connect that failed, so a refusal would wait out the deadline.
int wait_for_connect(NativeSocket socket, Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now());
    const auto micros = std::clamp<std::int64_t>(left.count(), 0, std::int64_t{INT_MAX} * 1000);
    timeval limit{static_cast<long>(micros / 1'000'000), static_cast<long>(micros % 1'000'000)};
    fd_set connected;
    fd_set failed;
    FD_ZERO(&connected);
    FD_ZERO(&failed);
    FD_SET(static_cast<SOCKET>(socket), &connected);
    FD_SET(static_cast<SOCKET>(socket), &failed);
    // A connect that succeeded lands in the write set, one that failed in the exception set.
    const int ready = ::select(0, nullptr, &connected, &failed, &limit);
    if (ready == 0) return -1;
    if (ready < 0) return last_socket_error();
    int error = 0;
    int length = sizeof error;
    if (::getsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_ERROR,
                     reinterpret_cast<char*>(&error), &length) != 0) {
        return last_socket_error();
    }
    return error;
}

// The adapter list, or nothing when Windows could not give it.
std::unique_ptr<char[]> adapter_list() {
    ULONG size = 16 * 1024;
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto buffer = std::make_unique<char[]>(size);
        const ULONG result =
            ::GetAdaptersAddresses(AF_UNSPEC, kAdapterFlags, nullptr,
                                   reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
        if (result == NO_ERROR) return buffer;
        if (result != ERROR_BUFFER_OVERFLOW) return nullptr;
    }
    return nullptr;
}

// Calls `visit(address, prefix_length)` for every IPv4 unicast address outside 127.0.0.0/8 (host
// byte order), adapters and their addresses in Windows' order.
template <class Visit>
void for_each_ipv4(Visit&& visit) {
    const auto buffer = adapter_list();
    if (!buffer) return;
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.get());
         adapter != nullptr; adapter = adapter->Next) {
        for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
             unicast = unicast->Next) {
            const SOCKADDR* address = unicast->Address.lpSockaddr;
            if (address == nullptr || address->sa_family != AF_INET) continue;
            const auto ip = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
            if ((ip >> 24) == 127) continue;
            visit(ip, unicast->OnLinkPrefixLength);
        }
    }
}

std::string dotted(std::uint32_t ip) {
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." +
           std::to_string((ip >> 8) & 0xFF) + "." + std::to_string(ip & 0xFF);
}

}  // namespace

Expected<UniqueFd> connect_with_timeout(const SocketAddress& address,
                                        std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    UniqueFd socket(open_tcp_socket(address.storage.ss_family));
    if (!socket) return Failure{os_error_text(last_socket_error())};
    if (!set_blocking(socket.get(), false)) return Failure{os_error_text(last_socket_error())};
    if (::connect(static_cast<SOCKET>(socket.get()),
                  reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) {
        const int error = last_socket_error();
        if (error != WSAEWOULDBLOCK && error != WSAEINPROGRESS) {
            return Failure{os_error_text(error)};
        }
        const int outcome = wait_for_connect(socket.get(), deadline);
        if (outcome == -1) return Failure{kConnectTimedOut};
        if (outcome != 0) return Failure{os_error_text(outcome)};
    }
    // The callers read and write with their own time-outs on a blocking socket.
    if (!set_blocking(socket.get(), true)) return Failure{os_error_text(last_socket_error())};
    return socket;
}

std::vector<std::string> local_ipv4s() {
    std::vector<std::string> addresses;
    for_each_ipv4([&](std::uint32_t ip, unsigned) { addresses.push_back(dotted(ip)); });
    return addresses;
}

std::vector<std::string> local_ipv4_subnets() {
    std::vector<std::string> subnets;
    for_each_ipv4([&](std::uint32_t ip, unsigned prefix) {
        const std::uint32_t mask =
            prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - std::min(prefix, 32u));
        auto subnet = ipv4_subnet_text(ip, mask);
        if (std::find(subnets.begin(), subnets.end(), subnet) == subnets.end()) {
            subnets.push_back(std::move(subnet));
        }
    });
    return subnets;
}

}  // namespace brisko
