#include "opi/device/device_listener.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <utility>

#include "http/tcp_listener.h"
#include "http/unique_fd.h"
#include "opi/device/device_connection.h"
#include "opi/device/refusal_log.h"
#include "opi/network/terminal_network.h"
#include "opi/os_error.h"

namespace brisko {

namespace {

constexpr std::string_view kNoThread = "geen nieuwe taak mogelijk";
constexpr auto kShortageWait = std::chrono::milliseconds(100);
// How long a switch waits for the listener it replaces to let go of its port; normally that
// takes a moment once the wake-up connection is in.
constexpr auto kReleaseWait = std::chrono::seconds(2);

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

// Stops a listener and waits, within a bound, until it has closed its socket, so that its port
// can be bound again at once.
void stop_listener(const ListenerHandle& listener, std::chrono::milliseconds wake_limit) {
    listener.stop->store(true);
    wake_listener(listener.port, wake_limit);
    if (listener.closed.valid()) listener.closed.wait_for(kReleaseWait);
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
    ConnectionSlot(std::shared_ptr<OpiShared> opi, std::uint64_t place)
        : opi_(std::move(opi)), place_(place) {}
    ~ConnectionSlot() { opi_->device_connections.leave(place_); }
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

  private:
    std::shared_ptr<OpiShared> opi_;
    std::uint64_t place_;
};

// Serves the admitted connection on a thread of its own, when it gets a place (see
// DeviceConnections).
void serve_connection(const std::shared_ptr<OpiShared>& opi, UniqueFd connection,
                      const std::string& peer_ip, bool& refusing) {
    const auto place = opi->device_connections.enter(connection.get(), peer_ip);
    if (!place) {
        if (!refusing) {
            opi->log_callback("[OPI] Toestelverbinding van " + peer_ip + " gesloten: al " +
                              std::to_string(kMaxDeviceConnections) + " verbindingen open");
        }
        refusing = true;
        return;
    }
    refusing = false;
    if (place->replaced) {
        opi->log_callback(
            "[OPI] Toestelverbinding van " + *place->replaced + " gesloten: de langst stille van " +
            std::to_string(kMaxDeviceConnections) + " verbindingen maakt plaats voor een nieuwe");
    }
    opi->log_callback("[OPI] Toestelverbinding geopend door " + peer_ip);
    // Shared, because a thread body is copied; the connection closes with its last copy.
    auto shared_connection = std::make_shared<UniqueFd>(std::move(connection));
    const std::uint64_t id = place->id;
    const bool started = opi->start_thread([opi, shared_connection, id] {
        const ConnectionSlot slot(opi, id);
        handle_device_connection(opi, std::move(*shared_connection), id);
    });
    if (!started) {
        opi->device_connections.leave(id);
        opi->log_callback("[OPI] Toestelverbinding van " + peer_ip +
                          " gesloten: " + std::string(kNoThread));
    }
}

// How long the listener may wait for a connection before the running count of refusals is due;
// none while nothing is counted.
std::optional<std::chrono::milliseconds> wait_for_count(const RefusalLog& refusals) {
    const auto due = refusals.due();
    if (!due) return std::nullopt;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - RefusalLog::Clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

void device_listener_loop(std::shared_ptr<OpiShared> opi, ConnectionAcceptor& acceptor,
                          std::shared_ptr<std::atomic<bool>> stop) {
    bool refusing = false;
    RefusalLog refusals(opi->timings.refusal_count);
    // The refusals counted since the last line are not lost with the listener.
    const auto stopped = [&](const std::string& why) {
        if (const auto line = refusals.flush()) opi->log_callback(*line);
        opi->log_callback("[OPI] Luisteraar gestopt: " + why);
    };
    for (;;) {
        sockaddr_storage peer{};
        Accepted accepted = acceptor.accept(&peer, wait_for_count(refusals));
        if (stop->load()) {
            stopped("andere poort ingesteld");
            return;
        }
        if (accepted.error != 0) {
            stopped(os_error_text(accepted.error));
            unregister(*opi, stop);
            return;
        }
        if (!accepted.socket) {
            // A failed connection, a shortage waited out, or the count's time came.
            if (const auto line = refusals.summary(RefusalLog::Clock::now())) {
                opi->log_callback(*line);
            }
            continue;
        }
        UniqueFd connection = std::move(accepted.socket);
        const std::string peer_ip = peer_ip_text(peer);
        std::string expected;
        {
            const std::lock_guard lock(opi->mutex);
            expected = opi->state.terminal_ip;
        }
        const auto now = RefusalLog::Clock::now();
        if (!expected.empty() && expected != peer_ip) {
            if (const auto line = refusals.refuse(peer_ip, expected, now)) opi->log_callback(*line);
            continue;
        }
        if (const auto line = refusals.summary(now)) opi->log_callback(*line);
        serve_connection(opi, std::move(connection), peer_ip, refusing);
    }
}

}  // namespace

std::optional<std::string> ensure_device_listener(const std::shared_ptr<OpiShared>& opi,
                                                  std::uint16_t port,
                                                  const std::string& terminal_ip) {
    const std::lock_guard switching(opi->listener_switch);
    std::optional<ListenerHandle> replaced;
    {
        const std::lock_guard lock(opi->mutex);
        opi->state.terminal_ip = terminal_ip;
        auto& registered = opi->state.listener;
        if (registered && registered->port == port) return std::nullopt;
        replaced = std::exchange(registered, std::nullopt);
    }
    // Without the state's lock: the old listener may need it once more before it sees its flag.
    if (replaced) stop_listener(*replaced, opi->timings.wake_up);
    TcpListener bound = listen_tcp(INADDR_ANY, port, 128);
    if (!bound.fd) {
        return "kon niet luisteren op toestelpoort " + std::to_string(port) + ": " +
               os_error_text(bound.error);
    }
    UniqueFd listener = std::move(bound.fd);
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    const auto closed = std::make_shared<std::promise<void>>();
    {
        const std::lock_guard lock(opi->mutex);
        opi->state.listener = ListenerHandle{stop, port, closed->get_future().share()};
    }
    opi->log_callback("[OPI] Luistert op toestelpoort " + std::to_string(port) + " (terminal " +
                      terminal_ip + ")");
    // Made here, not on the listener's thread: its spare descriptor is taken before we return.
    auto acceptor = std::make_shared<ConnectionAcceptor>(std::move(listener), opi->log_callback,
                                                         "[OPI] Toestelpoort", kShortageWait);
    const bool started = opi->start_thread([opi, acceptor, stop, closed] {
        device_listener_loop(opi, *acceptor, stop);
        acceptor->close();
        closed->set_value();
    });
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
