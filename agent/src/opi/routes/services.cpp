/*
 * Answers whether a payment is busy, taking both locks in a fixed order.
 */
#include "opi/routes/services.h"

#include "opi/routes/payment_registry.h"

namespace brisko {

bool payment_in_progress(Services& services) {
    const std::lock_guard services_lock(services.mutex);
    // Without an agent or its opi state, nothing can be paying.
    if (!services.agent || !services.agent->opi) return false;
    OpiShared& opi = *services.agent->opi;
    const std::lock_guard opi_lock(opi.mutex);
    return payment_busy(opi.state);
}

}  // namespace brisko
