/*
 * Polls the one listener for readability, since a pending connection makes a listening socket
 * readable.
 */
#include <poll.h>

#include <algorithm>
#include <climits>

#include "net/connection_wait.h"

namespace brisko {

bool wait_for_connection(NativeSocket listener, std::chrono::milliseconds limit) {
    pollfd entry{static_cast<int>(listener), POLLIN, 0};
    // A negative limit becomes 0, and an over-long one stops at INT_MAX.
    const auto millis = std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, INT_MAX);
    return ::poll(&entry, 1, static_cast<int>(millis)) != 0;
}

}  // namespace brisko
