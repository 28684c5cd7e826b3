#include "http/tcp_listener.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace brisko {

namespace {

constexpr std::string_view kShortage = " neemt tijdelijk geen verbindingen aan: ";

UniqueFd open_spare() {
    return UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
}

}  // namespace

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

AcceptError classify_accept_error(int error) {
    switch (error) {
        // Linux reports the pending network errors of the new connection through accept().
        case EINTR:
        case EAGAIN:
        case ECONNABORTED:
        case EPROTO:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
        case ENETDOWN:
        case EPERM:  // a firewall rule refused this one connection
            return AcceptError::kConnection;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            return AcceptError::kShortage;
        default:
            return AcceptError::kListener;
    }
}

ConnectionAcceptor::ConnectionAcceptor(UniqueFd listener, LogCallback log, std::string subject,
                                       std::chrono::milliseconds shortage_pause,
                                       std::chrono::milliseconds quiet)
    : listener_(std::move(listener)),
      spare_(open_spare()),
      log_(std::move(log)),
      subject_(std::move(subject)),
      shortage_pause_(shortage_pause),
      quiet_(quiet) {}

Accepted ConnectionAcceptor::accept(sockaddr_storage* peer) {
    socklen_t length = sizeof(sockaddr_storage);
    UniqueFd socket(::accept4(listener_.get(), reinterpret_cast<sockaddr*>(peer),
                              peer ? &length : nullptr, SOCK_CLOEXEC));
    if (socket) return {std::move(socket), 0};
    const int error = errno;
    switch (classify_accept_error(error)) {
        case AcceptError::kConnection:
            return {};
        case AcceptError::kShortage: {
            const auto now = Clock::now();
            if (!last_shortage_ || now - *last_shortage_ > quiet_) report_shortage(error);
            last_shortage_ = now;
            // The pending connections stay in the backlog; workers that end free what we need.
            std::this_thread::sleep_for(shortage_pause_);
            return {};
        }
        case AcceptError::kListener:
            break;
    }
    return {{}, error};
}

void ConnectionAcceptor::report_shortage(int error) {
    // Out of descriptors, the log could not open its file: lend it the spare one.
    spare_.reset();
    log_(subject_ + std::string(kShortage) + std::system_category().message(error));
    spare_ = open_spare();
}

}  // namespace brisko
