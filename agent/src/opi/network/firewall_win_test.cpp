// The firewall step and its child processes as Windows runs them: whatever the PC has, the step
// ends with one of its results and at most one log line, and never hangs.

#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "opi/network/child_process.h"
#include "opi/network/terminal_network.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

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
    // Wine's netsh lists no rule, and its PowerShell is a stub that ends with 0 at once without
    // writing one.
    if (under_wine()) {
        EXPECT_EQ(outcome, "mislukt");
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

// netsh and PowerShell played by tests/support/windows/firewall_stand_in.cpp, alone on PATH for
// the length of a test: netsh lists what the last accepted write wrote, PowerShell counts its
// writes and ends with 0 whether the operator accepts the prompt or not.
class FirewallStandIns {
  public:
    explicit FirewallStandIns(bool operator_accepts) {
        wchar_t own[MAX_PATH];
        const DWORD length = ::GetModuleFileNameW(nullptr, own, MAX_PATH);
        const fs::path stand_in =
            fs::path(std::wstring(own, length)).parent_path() / "firewall_stand_in.exe";
        folder_ = fs::temp_directory_path() /
                  ("brisko-firewall-" + std::to_string(::GetCurrentProcessId()));
        fs::create_directories(folder_);
        fs::copy_file(stand_in, folder_ / "netsh.exe");
        fs::copy_file(stand_in, folder_ / "powershell.exe");
        const wchar_t* path = ::_wgetenv(L"PATH");
        old_path_ = path != nullptr ? path : L"";
        setenv("PATH", folder_.c_str(), 1);
        setenv("BRISKO_FIREWALL_RULES", rules().c_str(), 1);
        setenv("BRISKO_FIREWALL_WRITES", (folder_ / "writes.txt").c_str(), 1);
        if (operator_accepts) setenv("BRISKO_FIREWALL_ACCEPT", "1", 1);
    }
    ~FirewallStandIns() {
        setenv("PATH", old_path_.c_str(), 1);
        unsetenv("BRISKO_FIREWALL_RULES");
        unsetenv("BRISKO_FIREWALL_WRITES");
        unsetenv("BRISKO_FIREWALL_ACCEPT");
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    FirewallStandIns(const FirewallStandIns&) = delete;
    FirewallStandIns& operator=(const FirewallStandIns&) = delete;

    fs::path rules() const { return folder_ / "rules.txt"; }

    // How often PowerShell was started to write the rule.
    int writes() const {
        std::ifstream in(folder_ / "writes.txt");
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

  private:
    fs::path folder_;
    std::wstring old_path_;
};

TEST(WindowsFirewall, TheRuleCountsAsAddedOnlyWhenNetshListsItAfterTheWrite) {
    const struct {
        const char* name;
        bool listed_before;
        bool operator_accepts;
        const char* outcome;
        int writes;
        const char* line;  // the start of the one log line; none without one
    } cases[] = {
        {"rule there", true, true, "ok", 0, nullptr},
        {"prompt accepted", false, true, "toegevoegd", 1,
         "[OPI] Firewallregel toegevoegd voor poort 4103"},
        {"prompt declined", false, false, "mislukt", 1,
         "[OPI] Firewallregel niet toegevoegd: regel na het schrijven niet gevonden - "},
    };
    for (const auto& c : cases) {
        const FirewallStandIns stand_ins(c.operator_accepts);
        if (c.listed_before) std::ofstream(stand_ins.rules()) << "LocalPort: 4103\r\n";
        std::vector<std::string> lines;
        const LogCallback log([&](std::string_view line) { lines.emplace_back(line); });

        EXPECT_EQ(ensure_firewall_rule(log, 4103), c.outcome) << c.name;

        EXPECT_EQ(stand_ins.writes(), c.writes) << c.name;
        if (c.line == nullptr) {
            EXPECT_TRUE(lines.empty()) << c.name;
        } else {
            ASSERT_EQ(lines.size(), 1u) << c.name;
            EXPECT_TRUE(lines[0].starts_with(c.line)) << c.name << ": " << lines[0];
        }
    }
}

// Requests that come together raise one prompt: the first writes the rule, the others wait for it
// and then find the rule.
TEST(WindowsFirewall, ConcurrentRequestsWriteTheRuleOnce) {
    const FirewallStandIns stand_ins(true);
    std::mutex guard;
    std::vector<std::string> outcomes;
    std::vector<std::string> lines;
    const LogCallback log([&](std::string_view line) {
        const std::lock_guard lock(guard);
        lines.emplace_back(line);
    });
    {
        std::vector<std::jthread> requests;
        for (int i = 0; i < 4; ++i) {
            requests.emplace_back([&] {
                const auto outcome = ensure_firewall_rule(log, 4103);
                const std::lock_guard lock(guard);
                outcomes.push_back(outcome);
            });
        }
    }
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, (std::vector<std::string>{"ok", "ok", "ok", "toegevoegd"}));
    EXPECT_EQ(stand_ins.writes(), 1);
    EXPECT_EQ(lines, std::vector<std::string>{"[OPI] Firewallregel toegevoegd voor poort 4103"});
}

}  // namespace
}  // namespace brisko
