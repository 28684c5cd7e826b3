#pragma once

#include <functional>

namespace brisko {

// Runs `work` on the event-loop thread and waits until it has run; at once when called there.
// False when there is no application to run it, so `work` did not run. Widgets may only be
// touched on that thread, whichever thread asks for a dialog.
bool run_on_gui_thread(const std::function<void()>& work);

}  // namespace brisko
