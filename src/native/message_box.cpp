/*
 * Wraps run_box in a yes/no question and an OK message, both in the operator's language now.
 */
#include "src/native/message_box.h"

#include "src/native/language.h"

namespace brisko {

bool ask_yes_no(const QPointer<QWidget>& owner, std::string_view title, std::string_view question) {
    // No, a box closed another way, or one never shown all give false.
    return run_box(owner, question_box(title, question, is_french_ui())) == BoxButton::yes;
}

void show_message(const QPointer<QWidget>& owner, std::string_view title, std::string_view message,
                  bool warning) {
    // The button pressed is not needed, only the wait.
    run_box(owner, message_box(title, message, warning, is_french_ui()));
}

}  // namespace brisko
