#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "opi/network/terminal_network.h"
#include "opi/os_error.h"

namespace brisko {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kConnectTimedOut = "connection timed out";

// Milliseconds left until the deadline, rounded up so that poll never wakes just before it.
int millis_until(Clock::time_point deadline) {
    // Example: 1.2 ms left rounds up to 2. A deadline already past gives a negative count, clamped
    // to 0 so poll returns at once, and a huge limit is capped at INT_MAX.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
}

// Waits for a connect in progress to settle: 0 when it succeeded, the error code when it failed,
// -1 when the deadline came first.
int wait_for_connect(NativeSocket socket, Clock::time_point deadline) {
    while (true) {
        pollfd entry{static_cast<int>(socket), POLLOUT, 0};
        const int ready = ::poll(&entry, 1, millis_until(deadline));
        if (ready == 0) return -1;
        if (ready < 0) {
            // A signal woke poll early; the loop polls again with the remaining time recomputed
            // from the deadline.
            if (errno == EINTR) continue;
            return errno;
        }
        // Writable only means the connect finished; SO_ERROR tells success (0) from failure.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(entry.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
        return error;
    }
}

struct IfaddrsFree {
    void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};

}  // namespace

Expected<UniqueFd> connect_with_timeout(const SocketAddress& address,
                                        std::chrono::milliseconds limit) {
    // The deadline covers socket creation and the wait alike.
    const auto deadline = Clock::now() + limit;
    // SOCK_CLOEXEC keeps the socket out of child processes started later.
    UniqueFd fd(::socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) return Failure{os_error_text(errno)};
    if (::connect(static_cast<int>(fd.get()), reinterpret_cast<const sockaddr*>(&address.storage),
                  static_cast<socklen_t>(address.length)) != 0) {
        // An interrupted non-blocking connect carries on in the background like one in progress.
        if (errno != EINPROGRESS && errno != EINTR) return Failure{os_error_text(errno)};
        const int error = wait_for_connect(fd.get(), deadline);
        if (error == -1) return Failure{kConnectTimedOut};
        if (error != 0) return Failure{os_error_text(error)};
    }
    // The callers read and write with their own time-outs on a blocking socket.
    const int flags = ::fcntl(static_cast<int>(fd.get()), F_GETFL);
    if (flags < 0 || ::fcntl(static_cast<int>(fd.get()), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return Failure{os_error_text(errno)};
    }
    return fd;
}

std::vector<std::string> local_ipv4s() {
    std::vector<std::string> addresses;
    ifaddrs* raw = nullptr;
    // On failure the result is simply empty, the same as a machine with no address.
    if (::getifaddrs(&raw) != 0) return addresses;
    // The list is freed on every return from here on, while the loop reads it through raw.
    const std::unique_ptr<ifaddrs, IfaddrsFree> list(raw);
    for (const ifaddrs* entry = raw; entry; entry = entry->ifa_next) {
        // Interfaces without an address have a null ifa_addr; only AF_INET entries are kept.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        const in_addr ip = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        if ((ntohl(ip.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN];
        if (::inet_ntop(AF_INET, &ip, text, sizeof text)) addresses.emplace_back(text);
    }
    return addresses;
}

std::vector<std::string> local_ipv4_subnets() {
    std::vector<std::string> subnets;
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0) return subnets;
    const std::unique_ptr<ifaddrs, IfaddrsFree> list(raw);
    for (const ifaddrs* entry = raw; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_netmask) {
            continue;
        }
        const auto address =
            ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        const auto netmask =
            ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        if ((address >> 24) == 127) continue;
        auto subnet = ipv4_subnet_text(address, netmask);
        // Two addresses on one network give one subnet; the linear search keeps the first-seen
        // order.
        if (std::find(subnets.begin(), subnets.end(), subnet) == subnets.end()) {
            subnets.push_back(std::move(subnet));
        }
    }
    return subnets;
}

}  // namespace brisko
