/*
 * Reads framed bytes from one connection under a single deadline. FrameReader keeps a buffer in
 * which the range from read_pos_ to fill_end_ holds bytes that have been received but not yet
 * handed out. peek fills an empty buffer and returns the next byte without taking it. read_full
 * hands out buffered bytes first and receives the rest. Before each receive, the socket timeout is
 * set to the time left until deadline_, so a deadline has to be set before reading.
 */
#include <cstring>

#include "opi/framing/frame.h"
#include "opi/os_error.h"

namespace brisko {

namespace {

constexpr const char* kTimeout = "i/o timeout";

}  // namespace

// Every timeout errno gives the same text as a deadline that has already passed, so callers see
// one timeout message whatever its cause.
std::string io_error_text(int error_code) {
    if (is_timed_out(error_code)) return kTimeout;
    return os_error_text(error_code);
}

FrameReader::FrameReader(UniqueFd connection)
    : connection_(std::move(connection)), buffer_(kBufferSize) {}

// Rounding up keeps a remainder below one millisecond from becoming a zero timeout.
std::optional<std::chrono::milliseconds> FrameReader::time_left() const {
    const auto left = deadline_ - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return std::nullopt;
    return std::chrono::ceil<std::chrono::milliseconds>(left);
}

// The timeout is set again on each pass, so a wait cut short by a signal resumes with only the
// time still left. A result of 0 means the peer closed its end.
Expected<std::size_t> FrameReader::receive(char* destination, std::size_t capacity) {
    for (;;) {
        const auto left = time_left();
        if (!left) return Failure{kTimeout};
        if (!set_socket_timeout(connection_.get(), SO_RCVTIMEO, *left)) {
            return Failure{os_error_text(last_socket_error())};
        }
        const std::ptrdiff_t n = receive_from(connection_.get(), destination, capacity);
        if (n >= 0) return static_cast<std::size_t>(n);
        const int error = last_socket_error();
        // A signal is no failure of the connection: arm again with what is left and go on.
        if (is_interrupted(error)) continue;
        return Failure{io_error_text(error)};
    }
}

Expected<std::string> FrameReader::read_full(std::size_t count) {
    std::string out(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        // Checked before every step, also one served from the buffer: no read outlives its
        // deadline.
        if (!time_left()) return Failure{kTimeout};
        const std::size_t wanted = count - got;
        std::size_t n = 0;
        // Bytes go through the buffer when some are already waiting or when the remainder is
        // smaller than the buffer. A remainder of at least kBufferSize, with an empty buffer, is
        // received straight into out.
        if (fill_end_ > read_pos_ || wanted < kBufferSize) {
            if (fill_end_ == read_pos_) {
                auto received = receive(buffer_.data(), kBufferSize);
                if (!received) return Failure{received.error()};
                read_pos_ = 0;
                fill_end_ = *received;
            }
            n = std::min(wanted, fill_end_ - read_pos_);
            std::memcpy(out.data() + got, buffer_.data() + read_pos_, n);
            read_pos_ += n;
        } else {
            // A large remainder skips the buffer: one copy less for a big body.
            auto received = receive(out.data() + got, wanted);
            if (!received) return Failure{received.error()};
            n = *received;
        }
        // An empty receive means the peer closed. "EOF" is given only when this call got nothing,
        // and bytes already taken are not put back.
        if (n == 0) return Failure{got == 0 ? "EOF" : "unexpected EOF"};
        got += n;
    }
    return out;
}

// read_pos_ is not advanced, so the byte peeked is the first one the next read_full returns. A
// close before any byte arrives gives "EOF".
Expected<char> FrameReader::peek() {
    if (!time_left()) return Failure{kTimeout};
    if (fill_end_ == read_pos_) {
        auto received = receive(buffer_.data(), kBufferSize);
        if (!received) return Failure{received.error()};
        read_pos_ = 0;
        fill_end_ = *received;
        if (fill_end_ == 0) return Failure{"EOF"};
    }
    return buffer_[read_pos_];
}

}  // namespace brisko
