#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/system/system_error.hpp>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "http/unique_fd.h"

namespace brisko {

// A connected socket as a synchronous stream for Beast, where every wait for the peer is bounded:
// a client that goes quiet mid-request, trickles a request in, or never reads its reply, cannot
// hold its worker forever; nor can it send more for one request than the request's budget.
class SocketStream {
  public:
    // `idle_limit` bounds every single wait for the peer.
    SocketStream(UniqueFd fd, std::chrono::milliseconds idle_limit);

    // Starts a request: at most `budget` bytes are received for it, counting the `buffered` ones
    // that came with the previous request, and once its first byte is here the head must be whole
    // within `head_limit`. Past the budget a receive fails with http::error::buffer_overflow.
    void begin_request(std::size_t budget, std::size_t buffered,
                       std::chrono::milliseconds head_limit);

    // The rest of the request must come within `limit` from now; later receives fail with
    // timed_out.
    void set_deadline(std::chrono::milliseconds limit);

    template <class MutableBufferSequence>
    std::size_t read_some(const MutableBufferSequence& buffers, boost::system::error_code& ec) {
        for (auto it = boost::asio::buffer_sequence_begin(buffers);
             it != boost::asio::buffer_sequence_end(buffers); ++it) {
            const boost::asio::mutable_buffer buffer(*it);
            if (buffer.size() > 0) return receive(buffer.data(), buffer.size(), ec);
        }
        ec = {};
        return 0;
    }

    template <class MutableBufferSequence>
    std::size_t read_some(const MutableBufferSequence& buffers) {
        boost::system::error_code ec;
        const std::size_t n = read_some(buffers, ec);
        if (ec) throw boost::system::system_error(ec);
        return n;
    }

    template <class ConstBufferSequence>
    std::size_t write_some(const ConstBufferSequence& buffers, boost::system::error_code& ec) {
        for (auto it = boost::asio::buffer_sequence_begin(buffers);
             it != boost::asio::buffer_sequence_end(buffers); ++it) {
            const boost::asio::const_buffer buffer(*it);
            if (buffer.size() > 0) return send(buffer.data(), buffer.size(), ec);
        }
        ec = {};
        return 0;
    }

    template <class ConstBufferSequence>
    std::size_t write_some(const ConstBufferSequence& buffers) {
        boost::system::error_code ec;
        const std::size_t n = write_some(buffers, ec);
        if (ec) throw boost::system::system_error(ec);
        return n;
    }

    // Sends every byte; false when the peer is gone or stopped reading.
    bool write_all(std::string_view bytes);

  private:
    using Clock = std::chrono::steady_clock;

    std::size_t receive(void* data, std::size_t size, boost::system::error_code& ec);
    std::size_t send(const void* data, std::size_t size, boost::system::error_code& ec);
    // Bounds the next receive by the idle limit or the deadline, whichever comes first; false
    // when the deadline has passed.
    bool bound_next_receive();

    UniqueFd fd_;
    std::chrono::milliseconds idle_limit_;
    std::chrono::milliseconds receive_timeout_;  // what the socket's receive time-out is now
    std::optional<Clock::time_point> deadline_;
    std::optional<std::chrono::milliseconds> head_limit_;  // starts at the request's first byte
    std::size_t budget_ = static_cast<std::size_t>(-1);
};

// What the peer has sent so far, up to `limit` bytes, without waiting for more.
std::string receive_pending(NativeSocket socket, std::size_t limit);

// Sends what the socket takes at once, without waiting for the peer.
void send_without_waiting(NativeSocket socket, std::string_view bytes);

}  // namespace brisko
