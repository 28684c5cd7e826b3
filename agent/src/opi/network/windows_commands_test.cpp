/*
 * Checks the Windows command-line quoting, the firewall argument lists and the exit-code text
 * against exact expected strings.
 */
#include "opi/network/windows_commands.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

TEST(WindowsCommandLine, QuotesAsTheRuntimeReadsItBack) {
    // The cases cover a plain word, blanks, an embedded quote, an empty argument, a trailing
    // backslash, a backslash before a quote, and backslashes that need no quoting.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"netsh", "show"}, "netsh show"},
        {{"name=Brisko POS - pinterminal (OPI-NL)"}, "\"name=Brisko POS - pinterminal (OPI-NL)\""},
        {{"a\"b"}, "\"a\\\"b\""},
        {{""}, "\"\""},
        {{"C:\\Program Files\\"}, "\"C:\\Program Files\\\\\""},
        {{"x\\\"y z"}, "\"x\\\\\\\"y z\""},
        {{"C:\\dir\\file"}, "C:\\dir\\file"},
    };
    for (const auto& [arguments, line] : cases) EXPECT_EQ(windows_command_line(arguments), line);
}

TEST(WindowsFirewallCommands, LookUpAndElevatedWrite) {
    // The rule name holds blanks, so the whole "name=" argument goes in quotes.
    EXPECT_EQ(windows_command_line(firewall_lookup_arguments()),
              "netsh advfirewall firewall show rule \"name=Brisko POS - pinterminal (OPI-NL)\"");
    const auto write = firewall_write_arguments(4103);
    // Five, because the PowerShell command string is one argument.
    ASSERT_EQ(write.size(), 5u);
    EXPECT_EQ(
        std::vector<std::string>(write.begin(), write.begin() + 4),
        (std::vector<std::string>{"powershell", "-NoProfile", "-NonInteractive", "-Command"}));
    EXPECT_EQ(write[4],
              "Start-Process -Verb RunAs -WindowStyle Hidden -Wait cmd -ArgumentList '/c netsh "
              "advfirewall firewall delete rule name=\"Brisko POS - pinterminal (OPI-NL)\" & netsh "
              "advfirewall firewall add rule name=\"Brisko POS - pinterminal (OPI-NL)\" dir=in "
              "action=allow protocol=TCP localport=4103 remoteip=localsubnet'");
}

TEST(WindowsExitStatus, DecimalOrHexadecimalWithTheTopBit) {
    EXPECT_EQ(windows_exit_status_text(1), "exit code: 1");
    // 0x7fffffff is the largest code without the top bit and still prints in decimal.
    EXPECT_EQ(windows_exit_status_text(0x7fffffff), "exit code: 2147483647");
    EXPECT_EQ(windows_exit_status_text(0xC0000005), "exit code: 0xc0000005");
}

}  // namespace
}  // namespace brisko
