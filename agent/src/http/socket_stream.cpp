#include "http/socket_stream.h"

namespace brisko {

namespace {

// With the limit set on the socket, a blocking call that waited that long fails as timed out.
boost::system::error_code failure_code(int error) {
    if (is_timed_out(error)) return boost::asio::error::timed_out;
    return {error, boost::system::system_category()};
}

}  // namespace

SocketStream::SocketStream(UniqueFd fd, std::chrono::milliseconds wait_limit) : fd_(std::move(fd)) {
    set_socket_timeout(fd_.get(), SO_RCVTIMEO, wait_limit);
    set_socket_timeout(fd_.get(), SO_SNDTIMEO, wait_limit);
}

std::size_t SocketStream::receive(void* data, std::size_t size, boost::system::error_code& ec) {
    ec = {};
    for (;;) {
        const std::ptrdiff_t n = receive_from(fd_.get(), data, size);
        if (n > 0) return static_cast<std::size_t>(n);
        if (n == 0) {
            ec = boost::asio::error::eof;
            return 0;
        }
        const int error = last_socket_error();
        if (is_interrupted(error)) continue;
        ec = failure_code(error);
        return 0;
    }
}

std::size_t SocketStream::send(const void* data, std::size_t size, boost::system::error_code& ec) {
    ec = {};
    for (;;) {
        const std::ptrdiff_t n = send_to(fd_.get(), data, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        const int error = last_socket_error();
        if (is_interrupted(error)) continue;
        ec = failure_code(error);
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
