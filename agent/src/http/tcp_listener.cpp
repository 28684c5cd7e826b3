#include "http/tcp_listener.h"

#include <thread>

#include "common/system_error_text.h"
#include "net/connection_wait.h"

namespace brisko {

namespace {

constexpr std::string_view kShortage = " neemt tijdelijk geen verbindingen aan: ";

// Any descriptor will do as the spare; a socket is one on every system.
UniqueFd open_spare() {
    return UniqueFd(open_tcp_socket(AF_INET));
}

}  // namespace

TcpListener listen_tcp(std::uint32_t address, std::uint16_t port, int backlog) {
    int error = 0;
    UniqueFd fd(listen_tcp_socket(address, port, backlog, error));
    return {std::move(fd), error};
}

AcceptError classify_accept_error(int error) {
    if (is_resource_shortage(error)) return AcceptError::kShortage;
    if (is_transient_accept_error(error)) return AcceptError::kConnection;
    return AcceptError::kListener;
}

ConnectionAcceptor::ConnectionAcceptor(UniqueFd listener, LogCallback log, std::string subject,
                                       std::chrono::milliseconds shortage_pause,
                                       std::chrono::milliseconds quiet)
    : listener_(std::move(listener)),
      spare_(open_spare()),
      log_(std::move(log)),
      subject_(std::move(subject)),
      shortage_pause_(shortage_pause),
      quiet_(quiet) {}

Accepted ConnectionAcceptor::accept(sockaddr_storage* peer,
                                    std::optional<std::chrono::milliseconds> wait) {
    if (wait && !wait_for_connection(listener_.get(), *wait)) return {};
    UniqueFd socket(accept_connection(listener_.get(), peer));
    if (socket) return {std::move(socket), 0};
    const int error = last_socket_error();
    switch (classify_accept_error(error)) {
        case AcceptError::kConnection:
            return {};
        case AcceptError::kShortage: {
            const auto now = Clock::now();
            if (!last_shortage_ || now - *last_shortage_ > quiet_) report_shortage(error);
            last_shortage_ = now;
            // The pending connections stay in the backlog; workers that end free what we need.
            std::this_thread::sleep_for(shortage_pause_);
            return {};
        }
        case AcceptError::kListener:
            break;
    }
    return {{}, error};
}

void ConnectionAcceptor::close() {
    listener_.reset();
    spare_.reset();
}

void ConnectionAcceptor::report_shortage(int error) {
    // Out of descriptors, the log could not open its file: lend it the spare one.
    spare_.reset();
    log_(subject_ + std::string(kShortage) + system_error_text(error));
    spare_ = open_spare();
}

}  // namespace brisko
