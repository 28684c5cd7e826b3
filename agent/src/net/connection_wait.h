#pragma once

#include <chrono>

#include "net/socket_calls.h"

namespace brisko {

// Waits up to `limit` for a connection to reach the listener, one file per system
// (connection_wait_posix.cpp, connection_wait_win.cpp). False only when the time ran out; a
// connection, or a failure of the wait itself (which the next accept then reports), gives true.
bool wait_for_connection(NativeSocket listener, std::chrono::milliseconds limit);

}  // namespace brisko
