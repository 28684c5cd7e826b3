/*
 * Builds a warning box from a fixed explanation in the operator's language followed by the
 * untranslated error detail, and shows it through run_box.
 */
#include "src/native/error_dialog.h"

namespace brisko {

std::string error_text(std::string_view explanation, std::string_view detail) {
    // No trimming: an empty detail still leaves the blank line, "a" giving "a\n\n".
    std::string text(explanation);
    text += "\n\n";
    text += detail;
    return text;
}

BoxContent error_box(const LocalText& title, const LocalText& explanation, std::string_view detail,
                     bool french) {
    return message_box(pick(title, french), error_text(pick(explanation, french), detail),
                       /*warning=*/true, french);
}

void show_error(const QPointer<QWidget>& owner, const LocalText& title,
                const LocalText& explanation, std::string_view detail) {
    // The language is chosen when the box is shown, not earlier.
    run_box(owner, error_box(title, explanation, detail, is_french_ui()));
}

}  // namespace brisko
