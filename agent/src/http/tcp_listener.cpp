#include "http/tcp_listener.h"

#include <sys/socket.h>

#include <cerrno>

namespace brisko {

TcpListener listen_tcp(in_addr_t address, std::uint16_t port, int backlog) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return {{}, errno};
    const int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in socket_address{};
    socket_address.sin_family = AF_INET;
    socket_address.sin_port = htons(port);
    socket_address.sin_addr.s_addr = htonl(address);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&socket_address),
               sizeof socket_address) != 0 ||
        ::listen(fd.get(), backlog) != 0) {
        return {{}, errno};
    }
    return {std::move(fd), 0};
}

}  // namespace brisko
