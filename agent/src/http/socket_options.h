#pragma once

#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>

namespace brisko {

// Bounds every blocking receive (SO_RCVTIMEO) or send (SO_SNDTIMEO) on the socket; a call that
// waited that long fails with EAGAIN. False when the system refused the option.
inline bool set_socket_timeout(int fd, int option, std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    const timeval value{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)};
    return ::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value) == 0;
}

}  // namespace brisko
