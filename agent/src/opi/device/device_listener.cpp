#include "opi/device/device_listener.h"

#include <thread>

#include "http/tcp_listener.h"
#include "http/unique_fd.h"
#include "opi/device/device_connection.h"
#include "opi/network/terminal_network.h"
#include "opi/os_error.h"

namespace brisko {

namespace {

// Wakes a listener thread that waits in accept, so that it sees its stop flag.
void wake_listener(std::uint16_t port, std::chrono::milliseconds limit) {
    const auto address = parse_socket_address("127.0.0.1:" + std::to_string(port));
    if (address) connect_with_timeout(*address, limit);
}

std::string peer_ip_text(const sockaddr_storage& peer) {
    char text[INET6_ADDRSTRLEN] = "";
    if (peer.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(peer).sin_addr, text, sizeof text);
    } else if (peer.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr, text,
                  sizeof text);
    }
    return text;
}

// Drops the registration of a listener that ended by itself, so that the next call for the
// same port starts a new one.
void unregister(OpiShared& opi, const std::shared_ptr<std::atomic<bool>>& stop) {
    const std::lock_guard lock(opi.mutex);
    if (opi.state.listener && opi.state.listener->stop == stop) opi.state.listener.reset();
}

void device_listener_loop(std::shared_ptr<OpiShared> opi, UniqueFd listener,
                          std::shared_ptr<std::atomic<bool>> stop) {
    for (;;) {
        sockaddr_storage peer{};
        UniqueFd connection(accept_connection(listener.get(), &peer));
        const int accept_error = last_socket_error();
        if (stop->load()) {
            opi->log_callback("[OPI] Luisteraar gestopt: andere poort ingesteld");
            return;
        }
        if (!connection) {
            if (is_interrupted(accept_error) || is_connection_aborted(accept_error)) continue;
            opi->log_callback("[OPI] Luisteraar gestopt: " + os_error_text(accept_error));
            unregister(*opi, stop);
            return;
        }
        const std::string peer_ip = peer_ip_text(peer);
        std::string expected;
        {
            const std::lock_guard lock(opi->mutex);
            expected = opi->state.terminal_ip;
        }
        if (!expected.empty() && expected != peer_ip) {
            opi->log_callback("[OPI] Verbinding geweigerd van " + peer_ip + " (verwacht " +
                              expected + ")");
            continue;
        }
        opi->log_callback("[OPI] Toestelverbinding geopend door " + peer_ip);
        std::thread(handle_device_connection, opi, std::move(connection)).detach();
    }
}

}  // namespace

std::optional<std::string> ensure_device_listener(const std::shared_ptr<OpiShared>& opi,
                                                  std::uint16_t port,
                                                  const std::string& terminal_ip) {
    std::shared_ptr<std::atomic<bool>> stop;
    UniqueFd listener;
    {
        const std::lock_guard lock(opi->mutex);
        opi->state.terminal_ip = terminal_ip;
        auto& registered = opi->state.listener;
        if (registered && registered->port == port) return std::nullopt;
        if (registered) {
            registered->stop->store(true);
            const std::uint16_t old_port = registered->port;
            registered.reset();
            wake_listener(old_port, opi->timings.wake_up);
        }
        TcpListener bound = listen_tcp(INADDR_ANY, port, 128);
        if (!bound.fd) {
            return "kon niet luisteren op toestelpoort " + std::to_string(port) + ": " +
                   os_error_text(bound.error);
        }
        listener = std::move(bound.fd);
        stop = std::make_shared<std::atomic<bool>>(false);
        registered = ListenerHandle{stop, port};
    }
    opi->log_callback("[OPI] Luistert op toestelpoort " + std::to_string(port) + " (terminal " +
                      terminal_ip + ")");
    std::thread(device_listener_loop, opi, std::move(listener), std::move(stop)).detach();
    return std::nullopt;
}

}  // namespace brisko
