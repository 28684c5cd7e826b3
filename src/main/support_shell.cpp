/*
 * Builds the ShellSeam through which remote support reaches the shell's windows. Each callback
 * holds the App by reference, so the App must outlive the seam.
 */
#include "main/support_shell.h"

#include <QCoreApplication>
#include <QString>

#include "main/app.h"
#include "main/pos_window.h"
#include "src/native/dialog_owner.h"
#include "src/native/language.h"
#include "src/native/message_box.h"

namespace brisko {

ShellSeam support_shell(App& app) {
    ShellSeam shell;
    shell.is_french = [] { return is_french_ui(); };
    shell.show_warning = [&app](std::string_view title, std::string_view text) {
        show_message(first_existing_window(app), title, text, true);
    };
    shell.eval_in_till = [&app](std::string script) {
        // Worker threads outlive the event loop at the very end of the program.
        if (QCoreApplication::instance() == nullptr) return;
        // The script is copied into a QString captured by value, so the posted task keeps its own
        // copy and runs on the event loop after the caller's string is gone.
        app.post([&app, script = QString::fromStdString(script)] {
            eval_in_window(app, "kassa", script);
        });
    };
    return shell;
}

}  // namespace brisko
