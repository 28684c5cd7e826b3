#pragma once

#include "support/shell_seam.h"

namespace brisko {

class App;

// Remote support's way to the shell's windows: the operator's language, warning boxes owned by
// the first open window, and scripts for the till page (carried to the event loop).
ShellSeam support_shell(App& app);

}  // namespace brisko
