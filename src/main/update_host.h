#pragma once

#include <functional>

#include "update/update_check.h"

// The update check's reach into the shell: its boxes owned by the first existing window, the
// operator's language, the device service's payment state and the end of the event loop.

namespace brisko {

class App;

// The host of one check. `exit_program` ends the event loop with the code it is given; the
// check asks for 0, carried to the event-loop thread.
UpdateHost update_host(App& app, std::function<void(int code)> exit_program);

// The tray's "update" command: starts a check on its own thread and returns at once.
std::function<void(App&, bool interactive)> update_check_starter(
    std::function<void(int code)> exit_program, UpdateSettings settings = {});

// The set-up routine's thread body: the automatic check after its delay, on a paired till.
std::function<void(App&)> delayed_update_starter(std::function<void(int code)> exit_program,
                                                 UpdateSettings settings = {});

}  // namespace brisko
