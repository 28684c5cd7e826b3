#include "http/server.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "common/log.h"
#include "common/system_error_text.h"
#include "http/connection.h"
#include "http/refusal.h"
#include "http/tcp_listener.h"
#include "http/unique_fd.h"

namespace brisko {

namespace {

constexpr std::string_view kTooBusy = "te veel verbindingen tegelijk, probeer het opnieuw";
constexpr std::string_view kNoThread =
    "de apparaatdienst kan deze aanvraag nu niet behandelen, probeer het opnieuw";
constexpr std::string_view kNoThreadLog =
    "Print-server kon een verbinding niet behandelen: geen nieuwe taak mogelijk";
constexpr std::string_view kNoTask = "geen nieuwe taak mogelijk";
constexpr std::string_view kStopped = "Print-server gestopt: ";

// Holds one place among the served connections for as long as its worker lives.
class WorkerSlot {
  public:
    explicit WorkerSlot(std::shared_ptr<std::atomic<std::size_t>> served)
        : served_(std::move(served)) {
        ++*served_;
    }
    WorkerSlot(const WorkerSlot&) = delete;
    WorkerSlot& operator=(const WorkerSlot&) = delete;
    ~WorkerSlot() { --*served_; }

  private:
    std::shared_ptr<std::atomic<std::size_t>> served_;
};

// A connection on its way to its worker; the accept loop keeps it when no worker can start.
struct PendingConnection {
    PendingConnection(UniqueFd accepted, std::shared_ptr<std::atomic<std::size_t>> served)
        : socket(std::move(accepted)), slot(std::move(served)) {}

    UniqueFd socket;
    WorkerSlot slot;  // held until the worker ends, with the work that owns this
};

// Accepts connections and gives each a worker thread of its own, until the listener fails.
// A connection beyond the bound, or one whose worker cannot start, is answered 503 at once.
void serve_requests(ConnectionAcceptor& acceptor, const AgentHandle& handle,
                    const ServerOptions& options) {
    const auto served = std::make_shared<std::atomic<std::size_t>>(0);
    for (;;) {
        Accepted next = acceptor.accept();
        if (!next.socket) {
            if (next.error == 0) continue;
            // The service stops for the rest of the process.
            handle.log_callback(std::string(kStopped) + system_error_text(next.error));
            return;
        }
        if (served->load() >= options.max_connections) {
            refuse_connection(std::move(next.socket), handle.allowed_origin, kTooBusy);
            continue;
        }
        const auto pending = std::make_shared<PendingConnection>(std::move(next.socket), served);
        const bool started = options.start_thread([pending, handle, options] {
            serve_connection(std::move(pending->socket), handle, options);
        });
        if (!started) {
            handle.log_callback(kNoThreadLog);
            refuse_connection(std::move(pending->socket), handle.allowed_origin, kNoThread);
        }
    }
}

}  // namespace

void start_print_server(AgentHandle handle, ServerOptions options) {
    for (unsigned attempt = 0;; ++attempt) {
        TcpListener bound = listen_tcp(INADDR_LOOPBACK, options.port, SOMAXCONN);
        std::string failure;
        if (bound.fd) {
            auto acceptor = std::make_shared<ConnectionAcceptor>(
                std::move(bound.fd), handle.log_callback, "Print-server", options.shortage_pause);
            const bool started = options.start_thread(
                [acceptor, handle, options] { serve_requests(*acceptor, handle, options); });
            if (started) {
                handle.log_callback("Print-server gestart op poort " +
                                    std::to_string(options.port));
                return;
            }
            failure = kNoTask;
        } else {
            failure = system_error_text(bound.error);
        }
        if (attempt % 10 == 0) {
            write_log("Print-server kon niet starten: " + failure +
                      " — oude Brisko-POS.exe nog actief? Nieuwe poging over 30 seconden.");
        }
        std::this_thread::sleep_for(options.retry_interval);
    }
}

}  // namespace brisko
