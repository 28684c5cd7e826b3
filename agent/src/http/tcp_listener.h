#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/log_callback.h"
#include "http/unique_fd.h"

namespace brisko {

// A listening TCP socket, or the system's error number.
struct TcpListener {
    UniqueFd fd;
    int error = 0;
};

// Binds an IPv4 address (in host byte order, e.g. INADDR_LOOPBACK) and listens.
TcpListener listen_tcp(std::uint32_t address, std::uint16_t port, int backlog);

enum class AcceptError {
    kConnection,  // one incoming connection failed before it was taken: take the next one
    kShortage,    // the process or the system is out of files or memory for now
    kListener,    // the listener itself is unusable
};

// What an accept() error number means for the loop that takes connections.
AcceptError classify_accept_error(int error);

// One connection taken from a listener. No socket and no error: nothing this time (a failed
// incoming connection, or a shortage that was waited out), ask again.
struct Accepted {
    UniqueFd socket;
    int error = 0;  // set when the listener itself failed: the loop ends
};

// Takes connections from a listening socket, so that a flood cannot end the loop: a failed
// incoming connection is skipped, and a shortage of files or memory is waited out and logged once
// (again only after `quiet` without one: a flood that frees a file now and then makes a spell of
// many short ones). One spare descriptor is kept so that the log line can still be written when
// the process has run out of them.
class ConnectionAcceptor {
  public:
    // `subject` starts the log line, e.g. "Print-server".
    ConnectionAcceptor(UniqueFd listener, LogCallback log, std::string subject,
                       std::chrono::milliseconds shortage_pause,
                       std::chrono::milliseconds quiet = std::chrono::minutes(1));

    // Waits for the next connection; the peer's address goes to `peer` when given. After a
    // shortage it returns empty-handed once the pause is over, so the caller can look at its
    // stop flag before it asks again; with a `wait`, also when no connection came within it.
    Accepted accept(sockaddr_storage* peer = nullptr,
                    std::optional<std::chrono::milliseconds> wait = std::nullopt);

    // Closes the listening socket, so that its port is free at once.
    void close();

  private:
    using Clock = std::chrono::steady_clock;

    void report_shortage(int error);

    UniqueFd listener_;
    UniqueFd spare_;
    LogCallback log_;
    std::string subject_;
    std::chrono::milliseconds shortage_pause_;
    std::chrono::milliseconds quiet_;
    std::optional<Clock::time_point> last_shortage_;
};

}  // namespace brisko
