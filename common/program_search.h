#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

// Finding a program that the shell or the device service starts by its name. Only absolute
// folders are searched: an empty or relative PATH entry ("", ".", "bin") names a folder under
// whatever the working folder happens to be, and a program planted there must never run.

namespace brisko {

// The first executable file called `name` in the absolute folders of `search_path` (a PATH
// value, in the system's list form), then in the absolute folders of `extra_dirs`; on Windows a
// name without ".exe" also finds the file with it. `name` is a plain file name: a name with a
// folder in it is never sought.
std::optional<std::filesystem::path> find_on_path(
    std::string_view name, std::string_view search_path,
    const std::vector<std::filesystem::path>& extra_dirs = {});

// The same in this process's PATH.
std::optional<std::filesystem::path> find_program(
    std::string_view name, const std::vector<std::filesystem::path>& extra_dirs = {});

// The file to start for `program`: the program itself when it names a folder (a path that the
// caller chose), else what find_program finds for the name.
std::optional<std::filesystem::path> program_to_start(std::string_view program);

}  // namespace brisko
