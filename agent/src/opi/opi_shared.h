#pragma once

#include <memory>
#include <mutex>

#include "common/log_callback.h"

namespace brisko {

// The payment-terminal state shared by the /opi/ routes and the terminal threads. The payment
// registry fills in its guarded part.
struct OpiShared {
    LogCallback log_callback;
    std::mutex mutex;
};

std::shared_ptr<OpiShared> create_opi_shared(LogCallback log);

}  // namespace brisko
