#pragma once

#include <optional>

#include "src/native/box_content.h"

// A box drawn by the system itself (Windows' MessageBoxW): it shows the title, the text and the
// icon of a BoxContent with the system's own buttons, in the system's language. Only the kind
// of the buttons follows the content: Yes and No for a question, OK otherwise.

namespace brisko {

// A window's native handle (an HWND); null for no owner.
using NativeWindow = void*;

// The MessageBoxW style of the content: its buttons and icon, always brought to the foreground.
// MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND (0x10024) for a question; MB_OK and
// MB_SETFOREGROUND with MB_ICONWARNING (0x10030) or MB_ICONINFORMATION (0x10040) for a message.
unsigned native_box_style(const BoxContent& content);

// Shows the box, modal to `owner` when given, on the calling thread and waits: the button pressed,
// or nothing when the box could not be shown or ended another way.
std::optional<BoxButton> run_native_box(NativeWindow owner, const BoxContent& content);

}  // namespace brisko
