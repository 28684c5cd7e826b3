/*
 * Turns arguments into a launch action and carries it out. Only the customer display and
 * background launches load the saved configuration, and without one they open the activation
 * window instead.
 */
#include "main/command_line.h"

#include <algorithm>

#include "common/config.h"
#include "main/service_start.h"
#include "main/windows.h"

namespace brisko {

LaunchAction launch_action(const std::vector<std::string>& arguments) {
    const auto has = [&](const char* name) {
        return std::find(arguments.begin(), arguments.end(), name) != arguments.end();
    };
    if (has("--klantdisplay")) return LaunchAction::kCustomerDisplay;
    if (has("--achtergrond")) return LaunchAction::kBackground;
    return LaunchAction::kTill;
}

void handle_args(App& app, const std::vector<std::string>& arguments) {
    const LaunchAction action = launch_action(arguments);
    // The till opens straight away, with no configuration loaded here, even when none exists.
    if (action == LaunchAction::kTill) {
        open_till(app);
        return;
    }
    const auto config = load_config();
    if (!config) {
        open_activation(app);
    } else if (action == LaunchAction::kCustomerDisplay) {
        open_display(app);
    } else {
        start_services(app, *config);
    }
}

}  // namespace brisko
