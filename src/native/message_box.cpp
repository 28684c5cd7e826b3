#include "src/native/message_box.h"

#include "src/native/language.h"

namespace brisko {

namespace {

// The buttons speak the operator's language, as the system's own boxes do.
constexpr LocalText kYes{"Ja", "Oui"};
constexpr LocalText kNo{"Nee", "Non"};
constexpr LocalText kOk{"OK", "OK"};

BoxChoice choice(BoxButton button, const LocalText& text, bool french) {
    return {button, std::string(pick(text, french))};
}

}  // namespace

BoxContent question_box(std::string_view title, std::string_view question, bool french) {
    return {std::string(title),
            std::string(question),
            BoxIcon::question,
            {choice(BoxButton::yes, kYes, french), choice(BoxButton::no, kNo, french)}};
}

BoxContent message_box(std::string_view title, std::string_view message, bool warning,
                       bool french) {
    return {std::string(title),
            std::string(message),
            warning ? BoxIcon::warning : BoxIcon::information,
            {choice(BoxButton::ok, kOk, french)}};
}

bool ask_yes_no(const QPointer<QWidget>& owner, std::string_view title, std::string_view question) {
    return run_box(owner, question_box(title, question, is_french_ui())) == BoxButton::yes;
}

void show_message(const QPointer<QWidget>& owner, std::string_view title, std::string_view message,
                  bool warning) {
    run_box(owner, message_box(title, message, warning, is_french_ui()));
}

}  // namespace brisko
