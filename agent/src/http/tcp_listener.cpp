#include "http/tcp_listener.h"

namespace brisko {

TcpListener listen_tcp(std::uint32_t address, std::uint16_t port, int backlog) {
    int error = 0;
    UniqueFd fd(listen_tcp_socket(address, port, backlog, error));
    return {std::move(fd), error};
}

}  // namespace brisko
