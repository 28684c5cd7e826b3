#pragma once

#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The shell's two modal boxes: a yes/no question and a message. Both block the calling thread
// until the operator answers; from a worker thread the box itself runs on the event-loop thread.
// What a box shows is decided here without a window; message_box_linux.cpp only draws it.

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

// Shows the box, modal to `owner` (an ordinary top-level box when it is null or has gone), and
// waits: the button pressed, or nothing when the box closed another way or could not be shown.
// Any thread.
std::optional<BoxButton> run_box(const QPointer<QWidget>& owner, const BoxContent& content);

// Asks `question` under `title`: true only when the operator chose Yes. Any thread.
bool ask_yes_no(const QPointer<QWidget>& owner, std::string_view title, std::string_view question);

// Shows `message` under `title` with an OK button and waits until it is closed. Any thread.
void show_message(const QPointer<QWidget>& owner, std::string_view title, std::string_view message,
                  bool warning);

}  // namespace brisko
