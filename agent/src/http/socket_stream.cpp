/*
 * Gives each request a byte budget and, once its first byte is here, a deadline, and caps every
 * blocking receive at the shorter of the idle limit and the time left by changing the socket's
 * receive time-out. Call begin_request before each request's reads; set_deadline then replaces the
 * head deadline for the rest of it. Sends are bounded only by the send time-out set in the
 * constructor. The two free functions switch a socket to non-blocking and move only the bytes that
 * are ready.
 */
#include "http/socket_stream.h"

#include <algorithm>

namespace brisko {

namespace {

// With the limit set on the socket, a blocking call that waited that long fails as timed out.
boost::system::error_code failure_code(int error) {
    if (is_timed_out(error)) return boost::asio::error::timed_out;
    return {error, boost::system::system_category()};
}

}  // namespace

SocketStream::SocketStream(UniqueFd fd, std::chrono::milliseconds idle_limit)
    : fd_(std::move(fd)), idle_limit_(idle_limit), receive_timeout_(idle_limit) {
    set_socket_timeout(fd_.get(), SO_RCVTIMEO, idle_limit);
    set_socket_timeout(fd_.get(), SO_SNDTIMEO, idle_limit);
}

void SocketStream::begin_request(std::size_t budget, std::size_t buffered,
                                 std::chrono::milliseconds head_limit) {
    // Example: budget 8192 with 100 bytes already buffered leaves 8092 for the socket; buffered at
    // or past the budget leaves 0, so the next receive fails with buffer_overflow.
    budget_ = budget > buffered ? budget - buffered : 0;
    deadline_.reset();
    head_limit_.reset();
    // Bytes of this request may have come with the previous one: then its head is under way.
    if (buffered > 0) {
        deadline_ = Clock::now() + head_limit;
    } else {
        // With nothing buffered, the head clock waits for the first byte, so a keep-alive client
        // quiet between requests is held only to the idle limit.
        head_limit_ = head_limit;
    }
}

void SocketStream::set_deadline(std::chrono::milliseconds limit) {
    head_limit_.reset();
    deadline_ = Clock::now() + limit;
}

bool SocketStream::bound_next_receive() {
    auto wait = idle_limit_;
    if (deadline_) {
        // Rounding up turns 0.4 ms left into 1 ms, never 0, because a zero SO_RCVTIMEO would mean
        // waiting without any bound.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - Clock::now());
        if (left.count() <= 0) return false;
        wait = std::min(wait, left);
    }
    // Only a request that spans several receives pays for the extra system call.
    if (wait != receive_timeout_ && set_socket_timeout(fd_.get(), SO_RCVTIMEO, wait)) {
        receive_timeout_ = wait;
    }
    return true;
}

std::size_t SocketStream::receive(void* data, std::size_t size, boost::system::error_code& ec) {
    ec = {};
    if (budget_ == 0) {
        ec = boost::beast::http::error::buffer_overflow;
        return 0;
    }
    size = std::min(size, budget_);
    for (;;) {
        if (!bound_next_receive()) {
            ec = boost::asio::error::timed_out;
            return 0;
        }
        const std::ptrdiff_t n = receive_from(fd_.get(), data, size);
        if (n > 0) {
            budget_ -= static_cast<std::size_t>(n);
            if (head_limit_) {
                deadline_ = Clock::now() + *head_limit_;
                head_limit_.reset();
            }
            return static_cast<std::size_t>(n);
        }
        if (n == 0) {
            ec = boost::asio::error::eof;
            return 0;
        }
        const int error = last_socket_error();
        // On a retry, bound_next_receive works out the time left again, so interruptions cannot
        // stretch a wait past the deadline.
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

std::string receive_pending(NativeSocket socket, std::size_t limit) {
    std::string received(limit, '\0');
    std::size_t size = 0;
    // A socket that cannot be made non-blocking yields an empty string rather than a blocking
    // read.
    if (!set_non_blocking(socket)) return {};
    while (size < limit) {
        const std::ptrdiff_t n = receive_from(socket, received.data() + size, limit - size);
        if (n > 0) {
            size += static_cast<std::size_t>(n);
        } else if (n < 0 && is_interrupted(last_socket_error())) {
            continue;
        } else {
            // A closed peer, nothing more ready yet, or any other error ends the loop with the
            // bytes gathered so far.
            break;
        }
    }
    received.resize(size);
    return received;
}

void send_without_waiting(NativeSocket socket, std::string_view bytes) {
    if (!set_non_blocking(socket)) return;
    while (!bytes.empty()) {
        const std::ptrdiff_t n = send_to(socket, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && is_interrupted(last_socket_error())) {
            continue;
        } else {
            return;
        }
    }
}

}  // namespace brisko
