/*
 * Builds the UpdateHost through which an update check reaches the program: boxes owned by the
 * first existing window, the interface language, the device service's payment state, and a way to
 * end the program. Both starters capture the exit callback and the settings once. Each call then
 * builds a fresh host for the App it is given and passes it to start_update_check or
 * delayed_update_check.
 */
#include "main/update_host.h"

#include "main/app.h"
#include "opi/routes/services.h"
#include "src/native/dialog_owner.h"
#include "src/native/language.h"
#include "src/native/message_box.h"

namespace brisko {

UpdateHost update_host(App& app, std::function<void(int code)> exit_program) {
    UpdateHost host;
    // A factory rather than fixed dialogs, so the owner window is whatever exists when the check
    // asks, not when the host was built.
    host.dialogs = [&app] {
        // Looked up once per check; the pointer turns null by itself when that window closes.
        const QPointer<QWidget> owner = first_existing_window(app);
        // Both callbacks capture the same pointer, so a check's question and its later message
        // share one owner, or neither has one.
        return UpdateDialogs{
            [owner](const std::string& title, const std::string& question) {
                return ask_yes_no(owner, title, question);
            },
            [owner](const std::string& title, const std::string& message, bool warning) {
                show_message(owner, title, message, warning);
            }};
    };
    host.is_french = [] { return is_french_ui(); };
    // Read anew from the app's services on each call, so the state is current at the moment the
    // check asks.
    host.payment_in_progress = [&app] { return payment_in_progress(app.services()); };
    host.exit_program = [&app, exit_program = std::move(exit_program)] {
        // With no exit callback given, nothing happens; otherwise the call with code 0 is handed
        // to app.post instead of being made here.
        if (exit_program) app.post([exit_program] { exit_program(0); });
    };
    return host;
}

std::function<void(App&, bool interactive)> update_check_starter(
    std::function<void(int code)> exit_program, UpdateSettings settings) {
    return [exit_program = std::move(exit_program), settings = std::move(settings)](
               App& app, bool interactive) {
        start_update_check(update_host(app, exit_program), interactive, settings);
    };
}

std::function<void(App&)> delayed_update_starter(std::function<void(int code)> exit_program,
                                                 UpdateSettings settings) {
    return [exit_program = std::move(exit_program), settings = std::move(settings)](App& app) {
        delayed_update_check(update_host(app, exit_program), settings);
    };
}

}  // namespace brisko
