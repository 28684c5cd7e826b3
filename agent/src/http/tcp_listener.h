#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "http/unique_fd.h"

namespace brisko {

// A listening TCP socket, or the system's error number.
struct TcpListener {
    UniqueFd fd;
    int error = 0;
};

// Binds an IPv4 address (in host byte order, e.g. INADDR_LOOPBACK) and listens. SO_REUSEADDR lets
// a listener come back while connections of its predecessor linger in TIME_WAIT; on Linux it never
// lets two listeners share a port.
TcpListener listen_tcp(in_addr_t address, std::uint16_t port, int backlog);

}  // namespace brisko
