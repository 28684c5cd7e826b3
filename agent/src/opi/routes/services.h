#pragma once

#include <mutex>
#include <optional>

#include "http/agent_handle.h"

namespace brisko {

// The shell's handle on the running device service: empty until the background services start,
// then filled once for the life of the process.
struct Services {
    std::mutex mutex;
    std::optional<AgentHandle> agent;
};

// True while a card payment has the status "bezig". Takes the Services lock, then the payment
// state's lock: always in this order.
bool payment_in_progress(Services& services);

}  // namespace brisko
