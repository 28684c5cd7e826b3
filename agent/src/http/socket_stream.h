#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <chrono>
#include <string_view>

#include "http/unique_fd.h"

namespace brisko {

// A connected socket as a synchronous stream for Beast, where every wait for the peer is bounded:
// a client that goes quiet mid-request, or never reads its reply, cannot hold its worker forever.
class SocketStream {
  public:
    SocketStream(UniqueFd fd, std::chrono::milliseconds wait_limit);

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
    std::size_t receive(void* data, std::size_t size, boost::system::error_code& ec);
    std::size_t send(const void* data, std::size_t size, boost::system::error_code& ec);

    UniqueFd fd_;
};

}  // namespace brisko
