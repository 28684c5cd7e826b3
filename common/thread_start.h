#pragma once

#include <functional>

namespace brisko {

// Starts a detached thread. The system may refuse one (too many threads or processes, no memory):
// the answer is then false and the caller turns it into the error of its one request or
// connection, instead of the end of the process.
using ThreadStarter = std::function<bool(std::function<void()> body)>;

bool start_detached_thread(std::function<void()> body);

}  // namespace brisko
