// The firewall step and its child processes as Windows runs them: whatever the PC has, the step
// ends with one of its results and at most one log line, and never hangs.

#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opi/network/child_process.h"
#include "opi/network/terminal_network.h"

namespace brisko {
namespace {

bool under_wine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

TEST(WindowsChildProcess, ArgumentsOutputsAndExitCode) {
    // cmd.exe is on every Windows (and Wine) search path; its own quoting rules read the line
    // back, so a quoted argument with blanks reaches it whole.
    const auto echoed = run_child({"cmd", "/c", "echo", "a b"});
    ASSERT_TRUE(echoed) << echoed.error();
    EXPECT_EQ(echoed->exit_code, 0);
    EXPECT_EQ(echoed->standard_output, "\"a b\"\r\n");

    const auto failed = run_child({"cmd", "/c", "exit 3"});
    ASSERT_TRUE(failed) << failed.error();
    EXPECT_EQ(failed->exit_code, 3);

    const auto to_errors = run_child({"cmd", "/c", "echo fout 1>&2"});
    ASSERT_TRUE(to_errors) << to_errors.error();
    EXPECT_EQ(to_errors->error_output, "fout \r\n");
    EXPECT_EQ(to_errors->standard_output, "");
}

TEST(WindowsChildProcess, AProgramThatDoesNotExistIsTheSystemsText) {
    const auto missing = run_child({"brisko-no-such-program-here"});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos) << missing.error();
}

TEST(WindowsFirewall, EndsWithOneResultAndOneLine) {
    std::vector<std::string> lines;
    const LogCallback log([&](std::string_view line) { lines.emplace_back(line); });
    const auto outcome = ensure_firewall_rule(log, 4103);
    // Wine's netsh lists no rule, and its PowerShell is a stub that ends with 0 at once.
    if (under_wine()) {
        EXPECT_EQ(outcome, "toegevoegd");
    }
    if (outcome == "ok") {
        EXPECT_TRUE(lines.empty());  // a Windows PC that has the rule already
        return;
    }
    ASSERT_EQ(lines.size(), 1u);
    if (outcome == "mislukt") {
        EXPECT_TRUE(lines[0].starts_with("[OPI] Firewallregel niet toegevoegd: ")) << lines[0];
    } else {
        EXPECT_EQ(outcome, "toegevoegd");
        EXPECT_EQ(lines[0], "[OPI] Firewallregel toegevoegd voor poort 4103");
    }
}

}  // namespace
}  // namespace brisko
