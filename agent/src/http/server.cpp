#include "http/server.h"

#include <atomic>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "common/log.h"
#include "http/connection.h"
#include "http/tcp_listener.h"
#include "http/unique_fd.h"

namespace brisko {

namespace {

std::string system_text(int error) {
    return std::system_category().message(error);
}

struct WorkerCounts {
    std::atomic<std::size_t> served{0};
    std::atomic<std::size_t> refused{0};
};

// Holds one place among the served or the refused workers for as long as the worker lives.
class WorkerSlot {
  public:
    WorkerSlot(std::shared_ptr<WorkerCounts> counts, ConnectionKind kind)
        : counts_(std::move(counts)), kind_(kind) {
        ++count();
    }
    WorkerSlot(WorkerSlot&&) noexcept = default;
    WorkerSlot(const WorkerSlot&) = delete;
    WorkerSlot& operator=(const WorkerSlot&) = delete;
    WorkerSlot& operator=(WorkerSlot&&) = delete;
    ~WorkerSlot() {
        if (counts_) --count();
    }

  private:
    std::atomic<std::size_t>& count() {
        return kind_ == ConnectionKind::kServed ? counts_->served : counts_->refused;
    }

    std::shared_ptr<WorkerCounts> counts_;
    ConnectionKind kind_;
};

// Accepts connections and gives each a worker thread of its own, until the listener fails.
void serve_requests(UniqueFd listener, AgentHandle handle, ServerOptions options) {
    const auto counts = std::make_shared<WorkerCounts>();
    for (;;) {
        UniqueFd socket(accept_connection(listener.get()));
        if (!socket) {
            if (is_transient_accept_error(last_socket_error())) continue;
            return;  // the service stops for the rest of the process
        }
        ConnectionKind kind = ConnectionKind::kServed;
        if (counts->served.load() >= options.max_connections) {
            if (counts->refused.load() >= options.max_refusals) continue;  // closed unanswered
            kind = ConnectionKind::kRefused;
        }
        std::thread([socket = std::move(socket), slot = WorkerSlot(counts, kind), handle, options,
                     kind]() mutable {
            serve_connection(std::move(socket), handle, options, kind);
        }).detach();
    }
}

}  // namespace

void start_print_server(AgentHandle handle, ServerOptions options) {
    for (unsigned attempt = 0;; ++attempt) {
        TcpListener bound = listen_tcp(INADDR_LOOPBACK, options.port, SOMAXCONN);
        if (bound.fd) {
            handle.log_callback("Print-server gestart op poort " + std::to_string(options.port));
            std::thread(serve_requests, std::move(bound.fd), std::move(handle), options).detach();
            return;
        }
        if (attempt % 10 == 0) {
            write_log("Print-server kon niet starten: " + system_text(bound.error) +
                      " — oude Brisko-POS.exe nog actief? Nieuwe poging over 30 seconden.");
        }
        std::this_thread::sleep_for(options.retry_interval);
    }
}

}  // namespace brisko
