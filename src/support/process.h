#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Starting other programs: directly, with an argument list, never through a shell.

namespace brisko {

// The first executable file `name` in the folders of `search_path` (a PATH value, folders
// separated by ":"). Empty entries are skipped: a program is never taken from the current folder.
std::optional<std::filesystem::path> find_on_path(std::string_view name,
                                                  std::string_view search_path);

// The same in this process's PATH.
std::optional<std::filesystem::path> find_program(std::string_view name);

// Starts `program` with `arguments` and does not wait for it; the started program runs on its
// own. The system's error text when it could not be started.
std::optional<std::string> start_detached(const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments = {});

// Runs `program` (looked up in PATH) with `arguments`, its input empty and its output discarded,
// and waits for it: its exit code, or nothing when it could not be started or did not exit.
std::optional<int> run_quietly(const std::string& program,
                               const std::vector<std::string>& arguments);

}  // namespace brisko
