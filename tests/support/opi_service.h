#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "http/agent_handle.h"
#include "opi/opi_shared.h"
#include "support/device_service.h"

namespace brisko::testing {

// Collects log lines in memory, for tests that look at what the service logged.
class LogRecorder {
  public:
    LogCallback callback();
    std::vector<std::string> lines() const;
    bool contains(std::string_view text) const;
    // Waits (bounded) until a line containing `text` was logged.
    bool wait_for(std::string_view text,
                  std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  private:
    struct State {
        mutable std::mutex mutex;
        mutable std::condition_variable changed;
        std::vector<std::string> lines;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Waits that tests use instead of the terminal's real minutes.
OpiTimings short_timings();

// The device service in this process on a free port, with short terminal timings.
class OpiService {
  public:
    explicit OpiService(OpiTimings timings = short_timings());

    std::uint16_t port() const { return port_; }
    OpiShared& opi() { return *opi_; }
    const std::shared_ptr<OpiShared>& opi_shared() const { return opi_; }
    const LogRecorder& log() const { return log_; }

    // Requests with the till's origin.
    HttpResponse get(std::string_view target) const;
    HttpResponse post(std::string_view target, std::string_view body) const;
    HttpResponse post_json(std::string_view target, const nlohmann::json& body) const {
        return post(target, body.dump());
    }

    // Polls /opi/status until the payment's status is no longer "bezig" (bounded).
    nlohmann::json wait_until_finished(
        const std::string& id, std::chrono::milliseconds limit = std::chrono::seconds(15)) const;
    // Polls /opi/status until `ready` holds for the record (bounded); the last record.
    template <class Ready>
    nlohmann::json wait_for_status(
        const std::string& id, Ready ready,
        std::chrono::milliseconds limit = std::chrono::seconds(15)) const;

  private:
    LogRecorder log_;
    std::shared_ptr<OpiShared> opi_;
    std::uint16_t port_ = 0;
};

inline const std::string kTillOrigin = "https://kassa.test";

nlohmann::json body_json(const HttpResponse& response);

// The framing in force, read under the lock.
std::string current_framing_for_test(OpiShared& opi);

template <class Ready>
nlohmann::json OpiService::wait_for_status(const std::string& id, Ready ready,
                                           std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    nlohmann::json record;
    do {
        record = body_json(get("/opi/status?id=" + id));
        if (ready(record)) return record;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return record;
}

}  // namespace brisko::testing
