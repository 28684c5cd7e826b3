/*
 * Records every log line in memory and runs the device service in this process for tests.
 * LogRecorder keeps its lines in one shared State that each callback it hands out also holds;
 * waiters on that State wake when a line arrives. OpiService makes the shared terminal state with
 * the recorder's callback and the given timings, picks a port, and starts the print server there
 * under the till's origin. Its requests all carry that origin, and the status waits poll
 * /opi/status through them.
 */
#include "support/opi_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "http/server.h"
#include "opi/routes/payment_registry.h"

namespace brisko::testing {

using namespace std::chrono_literals;

LogCallback LogRecorder::callback() {
    // The lambda holds its own copy of the shared_ptr, so lines can still be logged after the
    // recorder itself is gone.
    return LogCallback([state = state_](std::string_view line) {
        {
            const std::lock_guard lock(state->mutex);
            state->lines.emplace_back(line);
        }
        // Notifying after the lock is released means a woken waiter can take the mutex at once and
        // rescan the lines.
        state->changed.notify_all();
    });
}

std::vector<std::string> LogRecorder::lines() const {
    const std::lock_guard lock(state_->mutex);
    return state_->lines;
}

bool LogRecorder::contains(std::string_view text) const {
    for (const auto& line : lines()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

bool LogRecorder::wait_for(std::string_view text, std::chrono::milliseconds limit) const {
    std::unique_lock lock(state_->mutex);
    // The predicate is checked before any wait, so a line logged earlier matches at once; false
    // only when `limit` passes with no match.
    return state_->changed.wait_for(lock, limit, [&] {
        for (const auto& line : state_->lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    });
}

OpiTimings short_timings() {
    OpiTimings timings;
    timings.connect = 1s;
    timings.send = 2s;
    timings.payment_reply = 3s;
    timings.abort_reply = 2s;
    timings.device_read = 3s;
    timings.question = 2s;
    timings.reachable = 1s;
    return timings;
}

// The recorder's callback must exist before the shared state is made, because that state logs
// through it.
OpiService::OpiService(OpiTimings timings) {
    opi_ = create_opi_shared(log_.callback(), timings);
    port_ = free_port();
    ServerOptions options;
    options.port = port_;
    start_print_server(AgentHandle{kTillOrigin, log_.callback(), opi_}, options);
}

HttpResponse OpiService::get(std::string_view target) const {
    return http_request(port_, "GET", target, {{"Origin", kTillOrigin}});
}

HttpResponse OpiService::post(std::string_view target, std::string_view body) const {
    return http_request(port_, "POST", target,
                        {{"Origin", kTillOrigin}, {"Content-Type", "application/json"}}, body);
}

nlohmann::json OpiService::wait_until_finished(const std::string& id,
                                               std::chrono::milliseconds limit) const {
    // A record without "status" counts as finished, since value() then gives "" and "" differs
    // from "bezig".
    return wait_for_status(
        id, [](const nlohmann::json& record) { return record.value("status", "") != "bezig"; },
        limit);
}

std::string current_framing_for_test(OpiShared& opi) {
    const std::lock_guard lock(opi.mutex);
    return opi.state.framing;
}

nlohmann::json body_json(const HttpResponse& response) {
    // Parsing without exceptions: a body that is not JSON gives a discarded value instead of
    // throwing.
    return nlohmann::json::parse(response.body, nullptr, false);
}

}  // namespace brisko::testing
