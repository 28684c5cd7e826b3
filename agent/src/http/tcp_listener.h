#pragma once

#include <cstdint>

#include "http/unique_fd.h"

namespace brisko {

// A listening TCP socket, or the system's error number.
struct TcpListener {
    UniqueFd fd;
    int error = 0;
};

// Binds an IPv4 address (in host byte order, e.g. INADDR_LOOPBACK) and listens.
TcpListener listen_tcp(std::uint32_t address, std::uint16_t port, int backlog);

}  // namespace brisko
