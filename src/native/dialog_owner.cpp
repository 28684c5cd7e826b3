/*
 * Picks the window that owns the shell's dialogs by trying the labels of kDialogOwnerLabels in
 * order. The scan itself takes any existence test, and first_existing_window runs it against the
 * application's open windows on the event-loop thread.
 */
#include "src/native/dialog_owner.h"

#include <string>

#include "src/main/app.h"

namespace brisko {

std::optional<std::string_view> first_existing_label(
    const std::function<bool(std::string_view)>& exists) {
    for (const std::string_view label : kDialogOwnerLabels) {
        // The array's order is the preference, so the first hit wins even when later labels also
        // exist.
        if (exists(label)) return label;
    }
    return std::nullopt;
}

QPointer<QWidget> first_existing_window(const App& app) {
    QPointer<QWidget> owner;
    // The window list belongs to the event-loop thread.
    app.run_and_wait([&] {
        const auto window = [&](std::string_view label) { return app.window(std::string(label)); };
        if (const auto label = first_existing_label(
                [&](std::string_view candidate) { return window(candidate) != nullptr; })) {
            // Looked up again by label because the test only answered yes or no; both lookups run
            // in the same event-loop call.
            owner = window(*label);
        }
    });
    // Stays null when no labelled window was open or the callback never filled it in.
    return owner;
}

}  // namespace brisko
