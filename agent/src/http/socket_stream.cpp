#include "http/socket_stream.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace brisko {

namespace {

boost::system::error_code errno_code() {
    return {errno, boost::system::system_category()};
}

}  // namespace

SocketStream::SocketStream(UniqueFd fd, std::chrono::milliseconds wait_limit)
    : fd_(std::move(fd)), wait_limit_ms_(static_cast<int>(wait_limit.count())) {}

bool SocketStream::wait_for(short events, boost::system::error_code& ec) {
    pollfd pfd{fd_.get(), events, 0};
    for (;;) {
        const int ready = ::poll(&pfd, 1, wait_limit_ms_);
        if (ready > 0) return true;
        if (ready == 0) {
            ec = boost::asio::error::timed_out;
            return false;
        }
        if (errno != EINTR) {
            ec = errno_code();
            return false;
        }
    }
}

std::size_t SocketStream::receive(void* data, std::size_t size, boost::system::error_code& ec) {
    ec = {};
    for (;;) {
        // Try first: on a busy keep-alive connection the next request is usually there already.
        const ssize_t n = ::recv(fd_.get(), data, size, MSG_DONTWAIT);
        if (n > 0) return static_cast<std::size_t>(n);
        if (n == 0) {
            ec = boost::asio::error::eof;
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            ec = errno_code();
            return 0;
        }
        if (!wait_for(POLLIN, ec)) return 0;
    }
}

std::size_t SocketStream::send(const void* data, std::size_t size, boost::system::error_code& ec) {
    ec = {};
    for (;;) {
        const ssize_t n = ::send(fd_.get(), data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            ec = errno_code();
            return 0;
        }
        if (!wait_for(POLLOUT, ec)) return 0;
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
