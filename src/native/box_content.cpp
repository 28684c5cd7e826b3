#include "src/native/box_content.h"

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

}  // namespace brisko
