#pragma once

#include <memory>
#include <string>

#include "common/log_callback.h"

namespace brisko {

struct OpiShared;

// The device service's handle and per-request context. Read-only once built; copies share the
// log callback and the payment-terminal state.
struct AgentHandle {
    std::string
        allowed_origin;  // the till site's origin; the only one admitted to /opi/ and /scale/
    LogCallback log_callback;
    std::shared_ptr<OpiShared> opi;
};

}  // namespace brisko
