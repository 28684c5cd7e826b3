#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the shell's two modal boxes show, decided without a window: a yes/no question and a
// message with an OK button.

namespace brisko {

enum class BoxIcon { question, information, warning };
enum class BoxButton { yes, no, ok };

struct BoxChoice {
    BoxButton button;
    std::string text;
};

// Everything a box shows but its owner.
struct BoxContent {
    std::string title;
    std::string text;  // plain text, shown as given
    BoxIcon icon = BoxIcon::information;
    std::vector<BoxChoice> buttons;  // left to right; the first is the default
};

// The yes/no question, its buttons in the operator's language (`french`).
BoxContent question_box(std::string_view title, std::string_view question, bool french);

// The message with only an OK button: the warning icon when `warning`, else the information one.
BoxContent message_box(std::string_view title, std::string_view message, bool warning, bool french);

}  // namespace brisko
