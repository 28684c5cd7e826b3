/*
 * Tests the shell's start-up from outside and its pure helpers from inside. launch_shell runs the
 * built binary with every display variable removed and its data and XDG runtime folders inside a
 * temporary folder. The test then sees only the exit status, the exit code, standard error and the
 * log file left in that folder. runtime_folder must run before a launch so the runtime folder
 * exists. The second-launch test holds a SingleInstance claim in this process, so the launched
 * shell finds a running instance. The other tests check start_line, launch_action, the hand-over
 * message and second_monitor directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "main/command_line.h"
#include "main/single_instance.h"
#include "main/start_line.h"
#include "main/windows.h"
#include "src/native/test_application.h"
#include "tests/support/temp_data_dir.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

const QString kShell = QStringLiteral(BRISKO_BIN_DIR "/brisko-pos");

// How a launch of the shell ended.
struct Ended {
    bool by_itself = false;  // not by a signal (an abort, a crash, or our kill at the limit)
    int code = -1;
    std::string errors;  // its standard error
};

// Launches the real shell with `display` as its DISPLAY (none: unset), its data and runtime
// folders in `folder`, and waits for its end.
Ended launch_shell(const fs::path& folder, const std::optional<QString>& display,
                   const QStringList& arguments = {}) {
    // Starts from the test's own environment but drops every display variable, so a Wayland
    // session or a forced Qt platform on the test machine cannot mask the display this case asks
    // for.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    if (display) env.insert(QStringLiteral("DISPLAY"), *display);
    env.insert(QStringLiteral("BRISKO_DATA_DIR"), QString::fromStdString(folder.string()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"),
               QString::fromStdString((folder / "run").string()));
    QProcess shell;
    shell.setProcessEnvironment(env);
    shell.start(kShell, arguments);
    // A shell still running after 60 seconds is killed; a kill ends it by a signal, so by_itself
    // comes out false and the test fails instead of hanging.
    if (!shell.waitForFinished(60'000)) {
        shell.kill();
        shell.waitForFinished();
    }
    return {shell.exitStatus() == QProcess::NormalExit, shell.exitCode(),
            shell.readAllStandardError().toStdString()};
}

fs::path runtime_folder(const fs::path& folder) {
    // create_directory leaves an existing folder alone; the permissions call then sets its mode to
    // owner read, write and execute only.
    fs::create_directory(folder / "run");
    fs::permissions(folder / "run", fs::perms::owner_all);
    return folder / "run";
}

// A display name that no X server answers on.
QString display_without_server() {
    // Takes the first number from 4000 up with no X socket, e.g. ":4000" when /tmp/.X11-unix/X4000
    // is absent; if all 1000 are taken it still returns ":4999".
    for (int number = 4000; number < 5000; ++number) {
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
            return QStringLiteral(":%1").arg(number);
        }
    }
    return QStringLiteral(":4999");
}

// Without a display the shell says so and fails, as any start failure: no abort, no core dump.
TEST(StartUp, WithoutADisplayTheShellSaysItCouldNotStartAndFails) {
    const struct {
        const char* what;
        std::optional<QString> display;
    } cases[] = {
        {"DISPLAY unset", std::nullopt},
        {"a display no server answers on", display_without_server()},
        {"garbage", QStringLiteral("kassa%$#!")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, so the log checked below holds only this launch's lines.
        const testing::TempDataDir folder;
        runtime_folder(folder.path());
        const Ended ended = launch_shell(folder.path(), c.display);
        EXPECT_TRUE(ended.by_itself) << ended.errors;
        EXPECT_NE(ended.code, 0);
        EXPECT_NE(ended.errors.find("Brisko POS kon niet starten: could not connect to display"),
                  std::string::npos)
            << ended.errors;
        EXPECT_EQ(ended.errors.find("Reinstalling"), std::string::npos) << ended.errors;
        // The start line is written even though the start fails; the launch passes no arguments,
        // so the list is empty.
        EXPECT_NE(read_file(folder.path() / "log.txt").value_or("").find("gestart. Argumenten: []"),
                  std::string::npos);
    }
}

// A second launch needs no display to hand its command line to the running instance.
TEST(StartUp, ASecondLaunchWithoutADisplayHandsItsCommandLineOver) {
    testing::test_application();
    const testing::TempDataDir folder;
    // The claim is made in the folder the shell gets as XDG_RUNTIME_DIR, so the launched shell
    // finds this instance there.
    SingleInstance running(runtime_folder(folder.path()));
    ASSERT_EQ(running.claim({"brisko-pos"}), SingleInstance::Claim::first) << running.problem();
    std::vector<std::vector<std::string>> heard;
    running.on_command_line(
        [&](const std::vector<std::string>& arguments) { heard.push_back(arguments); });

    // The launch blocks until the shell ends, so it runs on a worker thread while this thread
    // takes the hand-over that fills heard.
    const Ended ended = testing::on_worker_thread(
        [&] { return launch_shell(folder.path(), std::nullopt, {"--klantdisplay"}); });
    EXPECT_TRUE(ended.by_itself) << ended.errors;
    EXPECT_EQ(ended.code, 0) << ended.errors;
    ASSERT_EQ(heard.size(), 1u) << ended.errors;
    // The handed-over line starts with the path the shell was started as, then its arguments.
    EXPECT_EQ(heard[0], (std::vector<std::string>{kShell.toStdString(), "--klantdisplay"}));
}

TEST(StartLine, ArgumentsInTheirQuotedForm) {
    EXPECT_EQ(start_line({}), "Brisko POS 2.0.16 gestart. Argumenten: []");
    EXPECT_EQ(start_line({"--klantdisplay"}),
              "Brisko POS 2.0.16 gestart. Argumenten: [\"--klantdisplay\"]");
    EXPECT_EQ(start_line({"a \"b\"", "c:\\d", "x\ty\n\x1b", "\xC3\xA9"}),
              "Brisko POS 2.0.16 gestart. Argumenten: [\"a \\\"b\\\"\", \"c:\\\\d\", "
              "\"x\\ty\\n\\u{1b}\", \"\xC3\xA9\"]");
    // DEL and the C1 controls (NEL, CSI) too, each as one escape; the full length stays.
    EXPECT_EQ(start_line({"a\x7F\xC2\x85\xC2\x9B" + std::string(300, 'b')}),
              "Brisko POS 2.0.16 gestart. Argumenten: [\"a\\u{7f}\\u{85}\\u{9b}" +
                  std::string(300, 'b') + "\"]");
}

TEST(CommandLine, SwitchesAndTheirPrecedence) {
    // Only the exact lowercase switches count, anywhere in the list; --klantdisplay wins over
    // --achtergrond in either order, and upper-case, single-dash or valued forms fall back to the
    // till.
    const std::pair<std::vector<std::string>, LaunchAction> cases[] = {
        {{}, LaunchAction::kTill},
        {{"--klantdisplay"}, LaunchAction::kCustomerDisplay},
        {{"--achtergrond"}, LaunchAction::kBackground},
        {{"--achtergrond", "--klantdisplay"}, LaunchAction::kCustomerDisplay},
        {{"--klantdisplay", "--achtergrond"}, LaunchAction::kCustomerDisplay},
        {{"/usr/bin/brisko-pos", "x", "--achtergrond"}, LaunchAction::kBackground},
        {{"--KLANTDISPLAY"}, LaunchAction::kTill},
        {{"-klantdisplay"}, LaunchAction::kTill},
        {{"--achtergrond=1"}, LaunchAction::kTill},
    };
    for (const auto& [arguments, action] : cases) {
        // The first argument, if any, names the failing case.
        EXPECT_EQ(launch_action(arguments), action) << (arguments.empty() ? "" : arguments[0]);
    }
}

TEST(SingleInstance, MessageCarriesTheWholeCommandLine) {
    const std::vector<std::string> arguments = {"/usr/bin/brisko-pos", "--klantdisplay", "",
                                                "a\xFF"};
    const QByteArray message = hand_over_message(QStringLiteral("/home/kassa"), arguments);
    // The folder and each argument are joined by single NUL bytes with none at the end: 11 + 19 +
    // 14 + 0 + 4 bytes plus 4 separators makes 52. The invalid byte 0xFF becomes the replacement
    // character EF BF BD.
    EXPECT_EQ(message,
              QByteArray("/home/kassa\0/usr/bin/brisko-pos\0--klantdisplay\0\0a\xEF\xBF\xBD", 52));
    EXPECT_EQ(
        arguments_of_message(message),
        (std::vector<std::string>{"/usr/bin/brisko-pos", "--klantdisplay", "", "a\xEF\xBF\xBD"}));
    // A message holding only the folder, with no NUL, yields no arguments.
    EXPECT_TRUE(arguments_of_message(QByteArray("/only/a/folder")).empty());
}

TEST(Monitors, SecondIsTheFirstAtAnotherCorner) {
    // The result is the index of the first monitor whose corner differs from the given one: {0,0}
    // among {0,0},{0,1080},{1920,0} gives 1. No such monitor gives nullopt.
    EXPECT_EQ(second_monitor({0, 0}, {{0, 0}, {1920, 0}}), 1u);
    EXPECT_EQ(second_monitor({1920, 0}, {{0, 0}, {1920, 0}}), 0u);
    EXPECT_EQ(second_monitor({0, 0}, {{0, 0}, {0, 0}}), std::nullopt);  // same corner: one monitor
    EXPECT_EQ(second_monitor({0, 0}, {{0, 0}}), std::nullopt);
    EXPECT_EQ(second_monitor({0, 0}, {{0, 0}, {0, 1080}, {1920, 0}}), 1u);
}

}  // namespace
}  // namespace brisko
