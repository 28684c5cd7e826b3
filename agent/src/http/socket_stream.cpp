#include "http/socket_stream.h"

#include "http/socket_options.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

namespace brisko {

namespace {

boost::system::error_code errno_code() {
    return {errno, boost::system::system_category()};
}

// With the limit set on the socket, a blocking call that waited that long fails with EAGAIN.
boost::system::error_code failure_code() {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return boost::asio::error::timed_out;
    return errno_code();
}

}  // namespace

SocketStream::SocketStream(UniqueFd fd, std::chrono::milliseconds wait_limit) : fd_(std::move(fd)) {
    set_socket_timeout(fd_.get(), SO_RCVTIMEO, wait_limit);
    set_socket_timeout(fd_.get(), SO_SNDTIMEO, wait_limit);
}

std::size_t SocketStream::receive(void* data, std::size_t size, boost::system::error_code& ec) {
    ec = {};
    for (;;) {
        const ssize_t n = ::recv(fd_.get(), data, size, 0);
        if (n > 0) return static_cast<std::size_t>(n);
        if (n == 0) {
            ec = boost::asio::error::eof;
            return 0;
        }
        if (errno == EINTR) continue;
        ec = failure_code();
        return 0;
    }
}

std::size_t SocketStream::send(const void* data, std::size_t size, boost::system::error_code& ec) {
    ec = {};
    for (;;) {
        const ssize_t n = ::send(fd_.get(), data, size, MSG_NOSIGNAL);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        ec = failure_code();
        return 0;
    }
}

bool SocketStream::write_all(std::string_view bytes) {
    boost::system::error_code ec;
    while (!bytes.empty()) {
        const std::size_t n = send(bytes.data(), bytes.size(), ec);
        if (ec) return false;
        bytes.remove_prefix(n);
    }
    return true;
}

}  // namespace brisko
