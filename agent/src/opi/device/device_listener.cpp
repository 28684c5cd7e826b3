#include "opi/device/device_listener.h"

#include <thread>

#include "http/tcp_listener.h"
#include "http/unique_fd.h"
#include "opi/device/device_connection.h"
#include "opi/network/terminal_network.h"
#include "opi/os_error.h"

namespace brisko {

namespace {

constexpr std::string_view kNoThread = "geen nieuwe taak mogelijk";
constexpr auto kShortageWait = std::chrono::milliseconds(100);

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

// Gives a connection's place back when its thread ends.
class ConnectionSlot {
  public:
    explicit ConnectionSlot(std::shared_ptr<OpiShared> opi) : opi_(std::move(opi)) {}
    ~ConnectionSlot() { opi_->device_connections.fetch_sub(1); }
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

  private:
    std::shared_ptr<OpiShared> opi_;
};

// Serves the admitted connection on a thread of its own, when there is room for one: the
// terminal needs only a few at once, and a flood must not take every file and thread.
void serve_connection(const std::shared_ptr<OpiShared>& opi, UniqueFd connection,
                      const std::string& peer_ip, bool& refusing) {
    if (opi->device_connections.fetch_add(1) >= kMaxDeviceConnections) {
        opi->device_connections.fetch_sub(1);
        if (!refusing) {
            opi->log_callback("[OPI] Toestelverbinding van " + peer_ip + " gesloten: al " +
                              std::to_string(kMaxDeviceConnections) + " verbindingen open");
        }
        refusing = true;
        return;
    }
    refusing = false;
    opi->log_callback("[OPI] Toestelverbinding geopend door " + peer_ip);
    // Shared, because a thread body is copied; the connection closes with its last copy.
    auto shared_connection = std::make_shared<UniqueFd>(std::move(connection));
    const bool started = opi->start_thread([opi, shared_connection] {
        const ConnectionSlot slot(opi);
        handle_device_connection(opi, std::move(*shared_connection));
    });
    if (!started) {
        opi->device_connections.fetch_sub(1);
        opi->log_callback("[OPI] Toestelverbinding van " + peer_ip +
                          " gesloten: " + std::string(kNoThread));
    }
}

void device_listener_loop(std::shared_ptr<OpiShared> opi, ConnectionAcceptor& acceptor,
                          std::shared_ptr<std::atomic<bool>> stop) {
    bool refusing = false;
    for (;;) {
        sockaddr_storage peer{};
        Accepted accepted = acceptor.accept(&peer);
        if (stop->load()) {
            opi->log_callback("[OPI] Luisteraar gestopt: andere poort ingesteld");
            return;
        }
        if (accepted.error != 0) {
            opi->log_callback("[OPI] Luisteraar gestopt: " + os_error_text(accepted.error));
            unregister(*opi, stop);
            return;
        }
        if (!accepted.socket) continue;  // a failed connection, or a shortage waited out
        UniqueFd connection = std::move(accepted.socket);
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
        serve_connection(opi, std::move(connection), peer_ip, refusing);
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
    // Made here, not on the listener's thread: its spare descriptor is taken before we return.
    auto acceptor = std::make_shared<ConnectionAcceptor>(std::move(listener), opi->log_callback,
                                                         "[OPI] Toestelpoort", kShortageWait);
    const bool started =
        opi->start_thread([opi, acceptor, stop] { device_listener_loop(opi, *acceptor, stop); });
    if (!started) {
        unregister(*opi, stop);
        const std::string error = "kon niet luisteren op toestelpoort " + std::to_string(port) +
                                  ": " + std::string(kNoThread);
        opi->log_callback("[OPI] " + error);
        return error;
    }
    return std::nullopt;
}

}  // namespace brisko
