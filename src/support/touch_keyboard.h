#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// The touch keyboard's automatic appearance, switched on for the current user at every start and
// after a pairing.

namespace brisko {

inline constexpr std::string_view kTouchKeyboardFailed =
    "Kon schermtoetsenbord-instelling niet zetten";

// How long the start waits for the command: a command that hangs (a stuck session bus) must not
// keep the till from opening.
inline constexpr std::chrono::seconds kTouchKeyboardWait{5};

// The program and arguments that switch it on on this system.
struct TouchKeyboardCommand {
    std::string program;
    std::vector<std::string> arguments;
};
TouchKeyboardCommand touch_keyboard_command();

// Runs the command and waits for it, at most kTouchKeyboardWait; a command that cannot start,
// fails or is still running then logs the one line.
void enable_touch_keyboard();

}  // namespace brisko
