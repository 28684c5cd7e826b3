#pragma once

// Test support: HTTP servers on a free loopback port for replies that the maker's-service
// simulator does not give. ReplyServer hands each connection, once its request head was read,
// to the test's own handler; FixedReplyServer answers every request with one fixed reply (a 200
// unless told otherwise). Boost.Asio, so that they serve the tests on every system.

#include <atomic>
#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

namespace brisko::testing {

class ReplyServer {
  public:
    using Socket = boost::asio::ip::tcp::socket;
    // Answers one request on `client`; `index` counts the requests from 0. The server closes the
    // connection afterwards. Handlers run one at a time, on the server's thread.
    using Handler = std::function<void(Socket& client, int index)>;

    explicit ReplyServer(Handler handler)
        : handler_(std::move(handler)),
          acceptor_(io_, {boost::asio::ip::address_v4::loopback(), 0}),
          port_(acceptor_.local_endpoint().port()) {
        accept_next();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~ReplyServer() {
        boost::asio::post(io_, [this] {
            boost::system::error_code ignored;
            acceptor_.close(ignored);
        });
        thread_.join();
    }
    ReplyServer(const ReplyServer&) = delete;
    ReplyServer& operator=(const ReplyServer&) = delete;

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int requests() const { return requests_; }

    // Writes `bytes`; false once the client has gone.
    static bool send(Socket& client, const std::string& bytes) {
        boost::system::error_code error;
        boost::asio::write(client, boost::asio::buffer(bytes), error);
        return !error;
    }

    // Waits until the client closes the connection (or gives up on it); what it sends is dropped.
    static void wait_for_hang_up(Socket& client) {
        char sink[512];
        boost::system::error_code error;
        while (!error) client.read_some(boost::asio::buffer(sink), error);
    }

    // Sends `head` (ending in an empty line) and then body bytes without end, until the client
    // stops taking them or `limit` bytes went; the body bytes sent.
    static std::size_t send_endless(Socket& client, const std::string& head, std::size_t limit) {
        if (!send(client, head)) return 0;
        const std::string piece(64 * 1024, 'x');
        std::size_t sent = 0;
        while (sent < limit && send(client, piece)) sent += piece.size();
        return sent;
    }

    // A handler whose first request is redirected (302) to `location` and whose later ones get
    // `then_head` with an empty body.
    static Handler redirecting(std::string location, std::string then_head) {
        return [location = std::move(location), then_head = std::move(then_head)](Socket& client,
                                                                                  int index) {
            if (index == 0) {
                send(client, "HTTP/1.1 302 Found\r\nLocation: " + location +
                                 "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            } else {
                send(client, then_head + "Content-Length: 0\r\nConnection: close\r\n\r\n");
            }
        };
    }

  private:
    void accept_next() {
        acceptor_.async_accept([this](boost::system::error_code error, Socket client) {
            if (error) return;
            boost::system::error_code ignored;
            boost::asio::streambuf request;
            boost::asio::read_until(client, request, "\r\n\r\n", ignored);
            handler_(client, requests_++);
            client.shutdown(Socket::shutdown_both, ignored);
            client.close(ignored);
            accept_next();
        });
    }

    Handler handler_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::thread thread_;
};

class FixedReplyServer : public ReplyServer {
  public:
    static constexpr const char* kDownloadHead =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";

    // `head`: the status line and header lines before Content-Length, each ending in CRLF.
    explicit FixedReplyServer(std::string body, std::string head = kDownloadHead)
        : ReplyServer([reply = head + "Content-Length: " + std::to_string(body.size()) +
                               "\r\nConnection: close\r\n\r\n" +
                               body](Socket& client, int) { send(client, reply); }) {}
};

}  // namespace brisko::testing
