// The system's message box, MessageBoxW.

#include <windows.h>

#include "common/wide_text.h"
#include "src/native/native_box.h"

namespace brisko {

namespace {

// The static_assert pins these combinations to the numbers the header states. A changed flag fails
// to compile.
constexpr UINT kQuestionStyle = MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND;
constexpr UINT kWarningStyle = MB_OK | MB_ICONWARNING | MB_SETFOREGROUND;
constexpr UINT kInformationStyle = MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND;
static_assert(kQuestionStyle == 0x10024 && kWarningStyle == 0x10030 &&
              kInformationStyle == 0x10040);

// Any button other than OK makes the box a question. Content with no buttons, or with only OK,
// counts as a message.
bool asks_yes_or_no(const BoxContent& content) {
    for (const BoxChoice& choice : content.buttons) {
        if (choice.button != BoxButton::ok) return true;
    }
    return false;
}

// Maps the pressed button's id to a BoxButton. Any other value becomes no answer, including
// MessageBoxW's zero for a box that could not be shown.
std::optional<BoxButton> button_of(int answer) {
    switch (answer) {
        case IDYES:
            return BoxButton::yes;
        case IDNO:
            return BoxButton::no;
        case IDOK:
            return BoxButton::ok;
        default:
            return std::nullopt;
    }
}

}  // namespace

// For a question, the content's icon is ignored and the question icon is always used. For a
// message, only the warning icon gives the warning style; every other icon gives information.
unsigned native_box_style(const BoxContent& content) {
    if (asks_yes_or_no(content)) return kQuestionStyle;
    return content.icon == BoxIcon::warning ? kWarningStyle : kInformationStyle;
}

// The wide strings must outlive the call, because MessageBoxW reads their buffers until it
// returns. The call blocks the calling thread until the box ends.
std::optional<BoxButton> run_native_box(NativeWindow owner, const BoxContent& content) {
    const std::wstring title = to_wide(content.title);
    const std::wstring text = to_wide(content.text);
    return button_of(::MessageBoxW(static_cast<HWND>(owner), text.c_str(), title.c_str(),
                                   native_box_style(content)));
}

}  // namespace brisko
