#pragma once

#include <functional>
#include <optional>
#include <string>

namespace brisko {

// Starts work on a detached thread of its own. When the system cannot start one, the work is
// dropped unrun and the answer is the system's text, so that the caller can fail that one job
// instead of the process.
using ThreadStarter = std::function<std::optional<std::string>(std::function<void()> work)>;

// The program's starter: a plain std::thread, detached.
std::optional<std::string> start_detached_thread(std::function<void()> work);

}  // namespace brisko
