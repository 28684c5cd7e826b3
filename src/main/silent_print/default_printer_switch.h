#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace brisko {

// The refusal of a print that comes while the program ends: the operator's default printer has
// been put back for good.
inline constexpr std::string_view kProgramEnding = "programma sluit af";

// Makes `wanted` the default printer for a print unless it already is, keeping the operator's own
// default (in memory and in the data folder) to be put back after `restore_after` at the latest.
// Gives the refusal reason: the printer is unknown, the print system does not answer (after a
// few seconds), or the program is ending; nothing when the print may go on. Waits for the print
// system: never call it on the event loop. Any thread.
std::optional<std::string> switch_default_printer(const std::string& wanted,
                                                  std::chrono::milliseconds restore_after);

}  // namespace brisko
