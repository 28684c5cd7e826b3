#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "http/unique_fd.h"

namespace brisko::testing {

// One TCP connection that speaks "len4" frames: a 4-byte big-endian length, then the message.
class PeerConnection {
  public:
    explicit PeerConnection(UniqueFd fd) : fd_(std::move(fd)) {}

    // The next message, or nothing when the peer closed or 10 s passed.
    std::optional<std::string> read_message();
    // True when the peer ends the connection within 10 s (nothing else arriving first).
    bool closed_by_peer();
    void send_message(std::string_view message);
    void send_raw(std::string_view bytes);
    void close() { fd_.reset(); }
    // Closes with a reset instead of the usual goodbye, so that the port of this end is free at
    // once instead of waiting out TIME_WAIT (a flood of these must not fill the machine's ports).
    void reset();
    bool is_open() const { return static_cast<bool>(fd_); }

  private:
    bool read_exact(char* data, std::size_t size);
    UniqueFd fd_;
};

// Connects to 127.0.0.1:port, as the terminal connects to the till's device port.
PeerConnection connect_to(std::uint16_t port);

// The same from a chosen loopback source address (127.0.0.2, …), as another host would.
PeerConnection connect_from(const char* source, std::uint16_t port);

// A payment terminal scripted by the test: every connection to its loopback port runs `script`
// on a thread of its own, after `greeting` (when given) has had the connection before the
// request is read. The messages it received are kept.
class TerminalPeer {
  public:
    using Script = std::function<void(PeerConnection&, const std::string& request)>;
    using Greeting = std::function<void(PeerConnection&)>;

    explicit TerminalPeer(Script script, Greeting greeting = {});
    ~TerminalPeer();
    TerminalPeer(const TerminalPeer&) = delete;
    TerminalPeer& operator=(const TerminalPeer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> requests() const;

  private:
    void accept_loop();

    Script script_;
    Greeting greeting_;
    UniqueFd listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

// A CardServiceResponse to `request` with the given result and inner elements; like every
// terminal that follows the protocol it echoes the request's RequestType and RequestID.
std::string card_response(std::string_view request, std::string_view result,
                          std::string_view inner = "");

// The value of an attribute in a message's text ("" when it is not there); enough for the
// requests this program sends.
std::string attribute_in(std::string_view message, std::string_view name);

}  // namespace brisko::testing
