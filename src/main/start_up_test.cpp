#include <gtest/gtest.h>

#include "main/command_line.h"
#include "main/single_instance.h"
#include "main/start_line.h"
#include "main/windows.h"

namespace brisko {
namespace {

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
        EXPECT_EQ(launch_action(arguments), action) << (arguments.empty() ? "" : arguments[0]);
    }
}

TEST(SingleInstance, MessageCarriesTheWholeCommandLine) {
    const std::vector<std::string> arguments = {"/usr/bin/brisko-pos", "--klantdisplay", "",
                                                "a\xFF"};
    const QByteArray message = hand_over_message(QStringLiteral("/home/kassa"), arguments);
    EXPECT_EQ(message,
              QByteArray("/home/kassa\0/usr/bin/brisko-pos\0--klantdisplay\0\0a\xEF\xBF\xBD", 52));
    EXPECT_EQ(
        arguments_of_message(message),
        (std::vector<std::string>{"/usr/bin/brisko-pos", "--klantdisplay", "", "a\xEF\xBF\xBD"}));
    EXPECT_TRUE(arguments_of_message(QByteArray("/only/a/folder")).empty());
}

TEST(Monitors, SecondIsTheFirstAtAnotherCorner) {
    EXPECT_EQ(second_monitor({0, 0}, {{0, 0}, {1920, 0}}), 1u);
    EXPECT_EQ(second_monitor({1920, 0}, {{0, 0}, {1920, 0}}), 0u);
    EXPECT_EQ(second_monitor({0, 0}, {{0, 0}, {0, 0}}), std::nullopt);  // same corner: one monitor
    EXPECT_EQ(second_monitor({0, 0}, {{0, 0}}), std::nullopt);
    EXPECT_EQ(second_monitor({0, 0}, {{0, 0}, {0, 1080}, {1920, 0}}), 1u);
}

}  // namespace
}  // namespace brisko
