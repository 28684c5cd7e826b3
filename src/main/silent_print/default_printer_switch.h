#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace brisko {

// Makes `wanted` the default printer for a print unless it already is, keeping the operator's own
// default to be put back after `restore_after` at the latest. Gives the refusal reason, nothing
// when the print may go on. Waits for the print system: never call it on the event loop.
std::optional<std::string> switch_default_printer(const std::string& wanted,
                                                  std::chrono::milliseconds restore_after);

}  // namespace brisko
