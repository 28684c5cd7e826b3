#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Starting other programs: directly, with an argument list, never through a shell.

namespace brisko {

// Starts `program` with `arguments` and does not wait for it; the started program runs on its
// own, its input empty. The system's error text when it could not be started.
std::optional<std::string> start_detached(const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments = {});

// Runs `program` (a path, or a name looked up with find_program) with `arguments`, its input
// empty and its output discarded, and waits for it at most `limit`: its exit code, or nothing
// when it could not be started, did not exit by itself, or was still running at the limit (it is
// then ended, so that nothing stays hanging).
std::optional<int> run_quietly(const std::string& program,
                               const std::vector<std::string>& arguments,
                               std::chrono::milliseconds limit);

}  // namespace brisko
