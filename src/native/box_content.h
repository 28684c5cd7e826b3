#pragma once

#include <cstddef>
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

// The longest run of characters without a place to wrap that a box text keeps as it is.
inline constexpr std::size_t kLongestUnbrokenRun = 40;

// `text` with a zero-width space after every kLongestUnbrokenRun characters that hold no blank or
// line break, so that a box wraps a long word at its own width instead of growing as wide as the
// screen.
std::string wrappable(std::string_view text);

// The yes/no question, its buttons in the operator's language (`french`). Both boxes show their
// text wrappable.
BoxContent question_box(std::string_view title, std::string_view question, bool french);

// The message with only an OK button: the warning icon when `warning`, else the information one.
BoxContent message_box(std::string_view title, std::string_view message, bool warning, bool french);

}  // namespace brisko
