/*
 * Checks the tray's remote help against a scripted system: RustDesk is looked for first and
 * AnyDesk only when RustDesk is missing, a RustDesk that fails to start is not replaced by
 * AnyDesk, and every failure shows exactly one warning box in the operator's language. FakeTools
 * hands out a RemoteHelpSystem whose lookups and starts are recorded in its own vectors, and
 * recording_shell collects the boxes shown. The last test holds a first run inside its box to show
 * that a second choice made meanwhile does nothing.
 */
#include "support/remote_help.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "support/relay_settings.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

// One warning box as the shell was asked to show it, compared by title and by text.
struct Box {
    std::string title;
    std::string text;
};

// A system with the tools it is told about; it notes what it was asked.
struct FakeTools {
    FakeTools(std::optional<fs::path> rustdesk_at = {}, std::optional<fs::path> anydesk_at = {},
              std::optional<std::string> error = {})
        : rustdesk(std::move(rustdesk_at)), anydesk(std::move(anydesk_at)), start_error(error) {}

    std::optional<fs::path> rustdesk;
    std::optional<fs::path> anydesk;
    std::optional<std::string> start_error;
    // Each lookup in the order it was made, so a test can prove that a tool was never looked for.
    std::vector<std::string> asked;
    std::vector<fs::path> started;

    // The lambdas capture this, so the FakeTools must outlive the returned system and every call
    // made through it.
    RemoteHelpSystem system() {
        RemoteHelpSystem fake;
        fake.find_rustdesk = [this] {
            asked.push_back("rustdesk");
            return rustdesk;
        };
        fake.find_anydesk = [this] {
            asked.push_back("anydesk");
            return anydesk;
        };
        fake.start = [this](const fs::path& program) -> std::optional<std::string> {
            // A set error makes every start fail, and the program is then not noted as started.
            if (start_error) return start_error;
            started.push_back(program);
            return std::nullopt;
        };
        return fake;
    }
};

// The boxes vector is captured by reference and must outlive the returned shell; is_french fixes
// the language of every box.
ShellSeam recording_shell(std::vector<Box>& boxes, bool french) {
    ShellSeam shell;
    shell.is_french = [french] { return french; };
    shell.show_warning = [&boxes](std::string_view title, std::string_view text) {
        boxes.push_back({std::string(title), std::string(text)});
    };
    return shell;
}

TEST(RemoteHelp, RustDeskFirstAnyDeskNeverLookedFor) {
    FakeTools tools{"/usr/bin/rustdesk", "/usr/bin/anydesk"};
    std::vector<Box> boxes;
    remote_help(recording_shell(boxes, false), tools.system());
    EXPECT_EQ(tools.started, std::vector<fs::path>{"/usr/bin/rustdesk"});
    // Only "rustdesk" was asked: once RustDesk is found, AnyDesk is never looked up.
    EXPECT_EQ(tools.asked, std::vector<std::string>{"rustdesk"});
    EXPECT_TRUE(boxes.empty());
}

TEST(RemoteHelp, AnyDeskWhenRustDeskIsMissing) {
    FakeTools tools{std::nullopt, "/usr/bin/anydesk"};
    std::vector<Box> boxes;
    remote_help(recording_shell(boxes, false), tools.system());
    EXPECT_EQ(tools.started, std::vector<fs::path>{"/usr/bin/anydesk"});
    EXPECT_TRUE(boxes.empty());
}

TEST(RemoteHelp, FailuresShowTheWarningBoxInTheOperatorsLanguage) {
    // The contact line is the language's phrase, a colon and the support address, placed after the
    // failure and its detail.
    const std::string contact_nl = "Bel of mail ons gerust: " + support_email();
    const std::string contact_fr = "Contactez-nous: " + support_email();
    struct Case {
        FakeTools tools;
        bool french;
        Box box;
    };
    // In the last case a 5,000-character detail is cut to its first 283 characters followed by an
    // ellipsis, and the closing parenthesis is dropped along with the rest.
    Case cases[] = {
        {{std::nullopt, std::nullopt},
         false,
         {"Hulp op afstand",
          "Hulp op afstand kon niet worden gestart.\n\nRustDesk of AnyDesk is niet "
          "ge\xC3\xAFnstalleerd op deze computer.\n\n" +
              contact_nl}},
        {{std::nullopt, std::nullopt},
         true,
         {"Assistance \xC3\xA0 distance",
          "L'assistance \xC3\xA0 distance n'a pas pu \xC3\xAAtre lanc\xC3\xA9"
          "e.\n\nRustDesk ou AnyDesk n'est pas install\xC3\xA9 sur cet ordinateur.\n\n" +
              contact_fr}},
        {{"/usr/bin/rustdesk", "/usr/bin/anydesk", "Permission denied"},
         false,
         {"Hulp op afstand",
          "Hulp op afstand kon niet worden gestart.\n\nStarten mislukt (Permission denied)\n\n" +
              contact_nl}},
        // A detail of any length comes as an excerpt, so the box stays on the screen.
        {{"/usr/bin/rustdesk", "/usr/bin/anydesk", std::string(5000, 'x')},
         false,
         {"Hulp op afstand", "Hulp op afstand kon niet worden gestart.\n\nStarten mislukt (" +
                                 std::string(283, 'x') + "\xE2\x80\xA6\n\n" + contact_nl}},
    };
    for (Case& c : cases) {
        std::vector<Box> boxes;
        remote_help(recording_shell(boxes, c.french), c.tools.system());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, c.box.title);
        EXPECT_EQ(boxes[0].text, c.box.text);
    }
}

TEST(RemoteHelp, RustDeskThatWillNotStartIsNotReplacedByAnyDesk) {
    // Even with AnyDesk present, a RustDesk that fails to start ends the run with one box and no
    // AnyDesk lookup.
    FakeTools tools{"/usr/bin/rustdesk", "/usr/bin/anydesk", "No such file or directory"};
    std::vector<Box> boxes;
    remote_help(recording_shell(boxes, false), tools.system());
    EXPECT_EQ(tools.asked, std::vector<std::string>{"rustdesk"});
    ASSERT_EQ(boxes.size(), 1u);
}

TEST(RemoteHelp, AChoiceWhileOneRunsIsIgnored) {
    std::promise<void> box_open;
    std::promise<void> close_box;
    std::shared_future<void> closed = close_box.get_future().share();
    int boxes = 0;
    ShellSeam shell;
    shell.show_warning = [&](std::string_view, std::string_view) {
        ++boxes;
        box_open.set_value();
        // Keeps the first run inside its box until the test releases it.
        closed.wait();
    };
    FakeTools none;
    std::thread first([&] { remote_help(shell, none.system()); });
    // Waiting here ensures that the second choice below arrives while the first box is still open.
    box_open.get_future().wait();

    FakeTools tools{"/usr/bin/rustdesk"};
    remote_help(shell, tools.system());  // while the first box is open
    EXPECT_TRUE(tools.asked.empty());
    EXPECT_TRUE(tools.started.empty());

    close_box.set_value();
    first.join();
    EXPECT_EQ(boxes, 1);
    // With the first run finished, a new choice is no longer ignored and starts RustDesk.
    remote_help(shell, tools.system());  // and once it is closed, the next choice runs
    EXPECT_EQ(tools.started.size(), 1u);
}

}  // namespace
}  // namespace brisko
