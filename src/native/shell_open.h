#pragma once

#include <string_view>

// Opening a file, a folder or a link with the user's default application for it. One file per
// system: shell_open_linux.cpp (the desktop through Qt), shell_open_win.cpp (ShellExecuteW).

namespace brisko {

// Hands `target` to the desktop to open. True when the desktop took it; whatever the opened
// program reports afterwards is its own business, so callers may ignore the result. Any thread.
bool shell_open(std::string_view target);

}  // namespace brisko
