#pragma once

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

// Runs `arguments[0]` (a path when it names a folder, else sought with find_program) with the whole
// list as its arguments, each handed over as it is, without a shell. `input` is written to its
// standard input, which is closed afterwards; both outputs are captured until the child closes
// them, and the call waits for the child to end. `environment` entries ("NAME=value") replace or
// add to this process's environment for the child. A child that cannot be started gives the
// system's text of why.
Expected<ChildOutcome> run_child(const std::vector<std::string>& arguments,
                                 std::string_view input = {},
                                 const std::vector<std::string>& environment = {});

}  // namespace brisko
