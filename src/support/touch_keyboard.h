#pragma once

#include <string>
#include <string_view>
#include <vector>

// The touch keyboard's automatic appearance, switched on for the current user at every start and
// after a pairing.

namespace brisko {

inline constexpr std::string_view kTouchKeyboardFailed =
    "Kon schermtoetsenbord-instelling niet zetten";

// The program and arguments that switch it on on this system.
struct TouchKeyboardCommand {
    std::string program;
    std::vector<std::string> arguments;
};
TouchKeyboardCommand touch_keyboard_command();

// Runs the command and waits for it; a command that cannot start or fails logs the one line.
void enable_touch_keyboard();

}  // namespace brisko
