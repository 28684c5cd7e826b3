#pragma once

#include <string>
#include <vector>

namespace brisko {

class App;

enum class LaunchAction { kCustomerDisplay, kBackground, kTill };

// What a command line asks for: "--klantdisplay" anywhere wins over "--achtergrond"; anything
// else opens the till.
LaunchAction launch_action(const std::vector<std::string>& arguments);

// Carries out a command line: of the first launch, or handed over by a second one.
void handle_args(App& app, const std::vector<std::string>& arguments);

}  // namespace brisko
