#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>
#include <string_view>

#include "src/native/box_content.h"

// The shell's two modal boxes: a yes/no question and a message. Both block the calling thread
// until the operator answers. What a box shows is decided without a window (box_content.h);
// message_box_linux.cpp draws it as a Qt box on the event-loop thread, one box at a time
// (box_line.h), message_box_win.cpp has the system draw it on the calling thread.

namespace brisko {

// Shows the box, modal to `owner` (an ordinary top-level box when it is null or has gone), and
// waits: the button pressed, or nothing when the box closed another way or could not be shown.
// Any thread. While another box is open, a box asked for on the event-loop thread is not shown:
// the open one comes to the front and this one gives nothing; one asked for on another thread
// comes once the open one has been answered.
std::optional<BoxButton> run_box(const QPointer<QWidget>& owner, const BoxContent& content);

// Asks `question` under `title`: true only when the operator chose Yes. Any thread.
bool ask_yes_no(const QPointer<QWidget>& owner, std::string_view title, std::string_view question);

// Shows `message` under `title` with an OK button and waits until it is closed. Any thread.
void show_message(const QPointer<QWidget>& owner, std::string_view title, std::string_view message,
                  bool warning);

}  // namespace brisko
