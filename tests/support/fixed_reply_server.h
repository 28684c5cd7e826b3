#pragma once

// Test support: an HTTP server on a free loopback port that answers every request with one
// fixed reply (a 200 unless told otherwise), for downloads that the maker's-service simulator does
// not offer. Boost.Asio, so that it serves the tests on every system.

#include <atomic>
#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <string>
#include <thread>

namespace brisko::testing {

class FixedReplyServer {
  public:
    static constexpr const char* kDownloadHead =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";

    // `head`: the status line and header lines before Content-Length, each ending in CRLF.
    explicit FixedReplyServer(std::string body, std::string head = kDownloadHead)
        : body_(std::move(body)),
          head_(std::move(head)),
          acceptor_(io_, {boost::asio::ip::address_v4::loopback(), 0}),
          port_(acceptor_.local_endpoint().port()) {
        accept_next();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~FixedReplyServer() {
        boost::asio::post(io_, [this] {
            boost::system::error_code ignored;
            acceptor_.close(ignored);
        });
        thread_.join();
    }
    FixedReplyServer(const FixedReplyServer&) = delete;
    FixedReplyServer& operator=(const FixedReplyServer&) = delete;

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int requests() const { return requests_; }

  private:
    using Socket = boost::asio::ip::tcp::socket;

    void accept_next() {
        acceptor_.async_accept([this](boost::system::error_code error, Socket client) {
            if (error) return;
            answer(client);
            accept_next();
        });
    }

    // Reads the request head, whatever it is, and sends the one reply.
    void answer(Socket& client) {
        boost::system::error_code ignored;
        boost::asio::streambuf request;
        boost::asio::read_until(client, request, "\r\n\r\n", ignored);
        ++requests_;
        const std::string reply = head_ + "Content-Length: " + std::to_string(body_.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body_;
        boost::asio::write(client, boost::asio::buffer(reply), ignored);
        client.shutdown(Socket::shutdown_both, ignored);
        client.close(ignored);
    }

    std::string body_;
    std::string head_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::thread thread_;
};

}  // namespace brisko::testing
