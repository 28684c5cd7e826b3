/*
 * Waits for a connection through WSAPoll, where POLLRDNORM on a listener means one is pending.
 */
#include <algorithm>
#include <climits>

#include "net/connection_wait.h"

namespace brisko {

bool wait_for_connection(NativeSocket listener, std::chrono::milliseconds limit) {
    WSAPOLLFD entry{static_cast<SOCKET>(listener), POLLRDNORM, 0};
    // The limit is clamped into int range, so a negative one polls once.
    const auto millis = std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, INT_MAX);
    return ::WSAPoll(&entry, 1, static_cast<INT>(millis)) != 0;
}

}  // namespace brisko
