#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.h"

namespace brisko {

// How a child process ended and what it wrote.
struct ChildOutcome {
    int exit_code = 0;  // meaningful when `signal` is 0
    int signal = 0;     // the signal that ended the child, 0 when it exited by itself
    std::string standard_output;
    std::string error_output;
};

// Runs `arguments[0]` (sought through PATH unless it holds a slash) with the whole list as its
// arguments, each handed over as it is, without a shell. `input` is written to its standard input,
// which is closed afterwards; both outputs are captured until the child closes them, and the call
// waits for the child to end. `environment` entries ("NAME=value") replace or add to this
// process's environment for the child. A child that cannot be started gives the system's text of
// why.
Expected<ChildOutcome> run_child(const std::vector<std::string>& arguments,
                                 std::string_view input = {},
                                 const std::vector<std::string>& environment = {});

// The first executable file called `name` in PATH's folders, then in `extra_dirs`.
std::optional<std::filesystem::path> find_program(
    std::string_view name, const std::vector<std::filesystem::path>& extra_dirs = {});

}  // namespace brisko
