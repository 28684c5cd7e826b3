// The system's message box, shown for real: a second thread plays the operator, who reads the
// box (title, text, icon, buttons, owner) and presses a button. Needs a desktop that shows
// windows (under Wine: a display), so these tests are a program of their own, dialog_tests.

#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/wide_text.h"
#include "src/native/native_box.h"

namespace brisko {
namespace {

using std::chrono::steady_clock;

std::wstring text_of(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring class_of(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

// What the operator saw in a box.
struct SeenBox {
    std::wstring text;
    HICON icon = nullptr;
    std::vector<int> buttons;  // the ids of its buttons, left to right
    HWND owner = nullptr;
    bool owner_enabled = true;  // while the box was open
    bool in_front = false;      // the foreground window
};

SeenBox read_box(HWND box) {
    SeenBox seen;
    seen.owner = ::GetWindow(box, GW_OWNER);
    if (seen.owner != nullptr) seen.owner_enabled = ::IsWindowEnabled(seen.owner);
    seen.in_front = ::GetForegroundWindow() == box;
    for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        const std::wstring kind = class_of(child);
        if (kind == L"Button") {
            seen.buttons.push_back(::GetDlgCtrlID(child));
        } else if (kind == L"Static") {
            const auto icon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
            if (icon != nullptr) seen.icon = icon;
            if (const std::wstring text = text_of(child); !text.empty()) seen.text = text;
        }
    }
    return seen;
}

// Plays the operator for a box of `thread` titled `title`: waits for it (30 s at most), reads it
// and presses the button `press`. Nothing when no such box came.
std::optional<SeenBox> answer_box(DWORD thread, const std::wstring& title, int press) {
    struct Search {
        const std::wstring& title;
        HWND found = nullptr;
    } search{title};
    const auto deadline = steady_clock::now() + std::chrono::seconds(30);
    while (search.found == nullptr && steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::EnumThreadWindows(
            thread,
            [](HWND window, LPARAM context) -> BOOL {
                auto* s = reinterpret_cast<Search*>(context);
                if (class_of(window) != L"#32770" || text_of(window) != s->title) return TRUE;
                s->found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
    }
    if (search.found == nullptr) return std::nullopt;
    const SeenBox seen = read_box(search.found);
    ::SendMessageW(::GetDlgItem(search.found, press), BM_CLICK, 0, 0);
    return seen;
}

HICON system_icon(LPCWSTR name) {
    return ::LoadIconW(nullptr, name);
}

// A plain top-level window of the calling thread, to own a box.
class OwnerWindow {
  public:
    OwnerWindow()
        : window_(::CreateWindowExW(0, L"STATIC", L"Brisko POS", WS_OVERLAPPEDWINDOW, 10, 10, 400,
                                    300, nullptr, nullptr, nullptr, nullptr)) {}
    ~OwnerWindow() {
        if (window_ != nullptr) ::DestroyWindow(window_);
    }
    OwnerWindow(const OwnerWindow&) = delete;
    OwnerWindow& operator=(const OwnerWindow&) = delete;

    HWND get() const { return window_; }

  private:
    HWND window_;
};

TEST(NativeBoxStyle, QuestionAndMessagesHaveTheirButtonsIconAndComeToTheFront) {
    const struct {
        BoxContent content;
        unsigned style;
    } cases[] = {
        {question_box("Bijwerken", "Nu installeren?", false), 0x10024},
        {question_box("Mise \xC3\xA0 jour", "Installer maintenant ?", true), 0x10024},
        {message_box("Opslaan als PDF", "Mislukt.", true, false), 0x10030},
        {message_box("Brisko POS", "Klaar.", false, false), 0x10040},
        {message_box("Brisko POS", "Termin\xC3\xA9.", false, true), 0x10040},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(native_box_style(c.content), c.style) << c.content.title;
    }
}

class NativeBox : public ::testing::Test {
  protected:
    void SetUp() override {
        // Under Wine without a display no window can be made, let alone a box shown.
        const OwnerWindow probe;
        ASSERT_NE(probe.get(), nullptr) << "no desktop to show windows on (under Wine: DISPLAY)";
    }

    // Shows the box on this thread while the operator answers with `press`.
    std::pair<std::optional<BoxButton>, std::optional<SeenBox>> show(NativeWindow owner,
                                                                     const BoxContent& content,
                                                                     int press) {
        std::optional<SeenBox> seen;
        std::thread person([&, thread = ::GetCurrentThreadId()] {
            seen = answer_box(thread, to_wide(content.title), press);
        });
        const std::optional<BoxButton> answer = run_native_box(owner, content);
        person.join();
        return {answer, seen};
    }
};

TEST_F(NativeBox, ShowsTheTextWithTheIconAndButtonsOfItsKindAndGivesTheButtonPressed) {
    const std::string error_text =
        "De PDF kon niet worden opgeslagen.\n\nC:\\Brisko PDF: schijf vol \xE2\x82\xAC";
    const struct {
        BoxContent content;
        int press;
        std::optional<BoxButton> answer;
        LPCWSTR icon;
        std::vector<int> buttons;
    } cases[] = {
        {question_box("Nieuwe versie", "Nu bijwerken?", false),
         IDYES,
         BoxButton::yes,
         IDI_QUESTION,
         {IDYES, IDNO}},
        {question_box("Nouvelle version", "Mettre \xC3\xA0 jour ?", true),
         IDNO,
         BoxButton::no,
         IDI_QUESTION,
         {IDYES, IDNO}},
        {message_box("Opslaan als PDF", error_text, true, false),
         IDOK,
         BoxButton::ok,
         IDI_WARNING,
         {IDOK}},
        {message_box("Brisko POS", "Caf\xC3\xA9 klaar.", false, false),
         IDOK,
         BoxButton::ok,
         IDI_INFORMATION,
         {IDOK}},
    };
    for (const auto& c : cases) {
        const auto [answer, seen] = show(nullptr, c.content, c.press);
        ASSERT_TRUE(seen) << "no box titled " << c.content.title;
        EXPECT_EQ(answer, c.answer) << c.content.title;
        EXPECT_EQ(seen->text, to_wide(c.content.text)) << c.content.title;
        EXPECT_EQ(seen->icon, system_icon(c.icon)) << c.content.title;
        EXPECT_EQ(seen->buttons, c.buttons) << c.content.title;
        EXPECT_EQ(seen->owner, nullptr) << c.content.title;
        EXPECT_TRUE(seen->in_front) << c.content.title;
    }
}

TEST_F(NativeBox, AnOwnedBoxKeepsItsOwnerDisabledUntilAnswered) {
    const OwnerWindow owner;
    const auto [answer, seen] =
        show(owner.get(), question_box("Hulp op afstand", "Nu starten?", false), IDYES);
    ASSERT_TRUE(seen);
    EXPECT_EQ(answer, BoxButton::yes);
    EXPECT_EQ(seen->owner, owner.get());
    EXPECT_FALSE(seen->owner_enabled);
    EXPECT_TRUE(::IsWindowEnabled(owner.get()));
}

// A box that cannot be shown (its owner is no window) is no answer: a question counts as No.
TEST_F(NativeBox, ABoxThatCannotBeShownGivesNoAnswer) {
    HWND handle = nullptr;
    {
        const OwnerWindow gone;
        handle = gone.get();
    }
    EXPECT_EQ(run_native_box(handle, question_box("Brisko POS", "Doorgaan?", false)), std::nullopt);
}

}  // namespace
}  // namespace brisko
