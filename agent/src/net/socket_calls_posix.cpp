/*
 * POSIX sockets behind the shared calls: each NativeSocket is narrowed to an int descriptor,
 * errors come from errno, and every descriptor made here (socket, accept4, F_DUPFD_CLOEXEC) is
 * close-on-exec from its creation, so a child process never holds a connection open.
 */
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "net/socket_calls.h"

namespace brisko {

namespace {

int fd_of(NativeSocket socket) {
    return static_cast<int>(socket);
}

}  // namespace

void close_socket(NativeSocket socket) {
    // Negative values, kNoSocket among them, never reach close.
    if (socket >= 0) ::close(fd_of(socket));
}

int last_socket_error() {
    return errno;
}

NativeSocket open_tcp_socket(int family) {
    return ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

NativeSocket listen_tcp_socket(std::uint32_t address, std::uint16_t port, int backlog, int& error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return kNoSocket;
    }
    // On Linux SO_REUSEADDR lets a listener come back over connections in TIME_WAIT, and never
    // lets two listeners share a port.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in socket_address{};
    socket_address.sin_family = AF_INET;
    socket_address.sin_port = htons(port);
    socket_address.sin_addr.s_addr = htonl(address);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&socket_address), sizeof socket_address) !=
            0 ||
        ::listen(fd, backlog) != 0) {
        // errno is read before close, whose own failure could overwrite it.
        error = errno;
        ::close(fd);
        return kNoSocket;
    }
    error = 0;
    return fd;
}

NativeSocket accept_connection(NativeSocket listener, sockaddr_storage* peer) {
    // The length is passed only with a peer buffer; without one the kernel writes no address.
    socklen_t length = sizeof(sockaddr_storage);
    return ::accept4(fd_of(listener), reinterpret_cast<sockaddr*>(peer),
                     peer != nullptr ? &length : nullptr, SOCK_CLOEXEC);
}

// Errors of the one connection being taken, an interrupted call, or EAGAIN for a listener with
// nothing pending; the listener itself stays usable after each.
bool is_transient_accept_error(int error) {
    switch (error) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
        case ENETDOWN:
        case EAGAIN:
            return true;
        default:
            return false;
    }
}

bool is_connection_aborted(int error) {
    return error == ECONNABORTED;
}

bool is_resource_shortage(int error) {
    // Per-process (EMFILE) or system-wide (ENFILE) descriptor limits and buffer or memory
    // shortage; none of these is in the transient list.
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

std::ptrdiff_t receive_from(NativeSocket socket, void* data, std::size_t size) {
    return ::recv(fd_of(socket), data, size, 0);
}

std::ptrdiff_t send_to(NativeSocket socket, const void* data, std::size_t size) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE signal.
    return ::send(fd_of(socket), data, size, MSG_NOSIGNAL);
}

bool set_non_blocking(NativeSocket socket) {
    const int flags = ::fcntl(fd_of(socket), F_GETFL);
    // Reads the flags first so that setting O_NONBLOCK keeps the others.
    return flags >= 0 && ::fcntl(fd_of(socket), F_SETFL, flags | O_NONBLOCK) == 0;
}

bool is_interrupted(int error) {
    return error == EINTR;
}

bool is_timed_out(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT;
}

bool set_socket_timeout(NativeSocket socket, int option, std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    // Splits milliseconds into seconds and microseconds: 1500 ms becomes {1, 500000}.
    const timeval value{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)};
    return ::setsockopt(fd_of(socket), SOL_SOCKET, option, &value, sizeof value) == 0;
}

std::uint16_t local_port(NativeSocket socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd_of(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

NativeSocket duplicate_socket(NativeSocket socket) {
    // The new descriptor is the lowest free one and shares the open socket, so a shutdown through
    // either affects both.
    return ::fcntl(fd_of(socket), F_DUPFD_CLOEXEC, 0);
}

void shutdown_socket(NativeSocket socket) {
    ::shutdown(fd_of(socket), SHUT_RDWR);
}

}  // namespace brisko
