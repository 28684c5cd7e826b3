/*
 * Creates the shared payment-terminal state and gives it the log callback.
 */
#include "opi/opi_shared.h"

namespace brisko {

std::shared_ptr<OpiShared> create_opi_shared(LogCallback log) {
    auto shared = std::make_shared<OpiShared>();
    shared->log_callback = std::move(log);
    return shared;
}

}  // namespace brisko
