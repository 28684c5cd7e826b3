/*
 * Drives ensure_firewall_rule against small shell scripts named ufw and pkexec in a temporary bin
 * folder that is the whole PATH. ensure_firewall_rule looks at `ufw status`, or at the config file
 * when that look fails, then either skips or elevates, and logs the result. The fixture writes the
 * scripts and has them record their arguments and the LC_ALL they saw into files; reset() clears
 * those files between table cases. A root-only test repeats the flow against the real ufw inside
 * private namespaces. Plain tests check the status, config and status-text helpers directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/program_search.h"
#include "opi/network/child_process.h"
#include "opi/network/terminal_network.h"
#include "tests/support/temp_data_dir.h"

namespace brisko {
namespace {

// firewall_rule_listed looks for the port's digits anywhere in a line, so the cases with 41030
// also match 4103.
constexpr std::uint16_t kPort = 4103;

// A status line for the rule: port, action, source subnet and, after '#', the comment that
// allow_call also passes to ufw. The port and the comment must be on one line.
const std::string kRuleLine =
    "4103/tcp                   ALLOW       192.168.1.0/24             # Brisko POS - pinterminal "
    "(OPI-NL)\n";

// The header ufw status prints when it is enabled, followed by the given rule lines; with no
// rules, ensure finds the firewall on and the rule missing.
std::string active_status(const std::string& rules) {
    return "Status: active\n\nTo                         Action      From\n"
           "--                         ------      ----\n" +
           rules;
}

// Stand-in `ufw` and `pkexec` scripts in a folder that is the whole PATH, so that neither a real
// firewall nor a real elevation prompt is ever reached.
class FirewallRule : public ::testing::Test {
  protected:
    void SetUp() override {
        bin_ = dir_.path() / "bin";
        std::filesystem::create_directories(bin_);
        // PATH is saved so TearDown can restore it; an unset PATH comes back as an empty one.
        saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", bin_.c_str(), 1);
        // With admin_dirs empty, the ufw and xargs that ensure finds are the ones in bin_, as
        // expected_pkexec_args spells out.
        setup_.admin_dirs = {};
        // The config exists only when a case writes it; otherwise read_file fails, and
        // rule_in_place does not count the firewall as off.
        setup_.ufw_config = dir_.path() / "ufw.conf";
        // Two subnets, so the tests can see one ufw allow per subnet under a single pkexec.
        setup_.subnets = [] { return std::vector<std::string>{"192.168.1.0/24", "10.0.0.0/8"}; };
    }
    void TearDown() override { ::setenv("PATH", saved_path_.c_str(), 1); }

    std::filesystem::path file(const std::string& name) const { return dir_.path() / name; }

    // A fresh start for the next case of a table.
    void reset() {
        // bin_ is emptied rather than having its scripts rewritten, because pkexec() creates a
        // symlink, and create_symlink fails if the link already exists.
        std::filesystem::remove_all(bin_);
        std::filesystem::create_directories(bin_);
        // These are the files whose presence a later case checks, whose contents it appends to, or
        // whose absence it needs; status.txt is left alone because ufw() always rewrites it.
        for (const char* name : {"ufw.conf", "ufw-calls", "pkexec-args", "status-locale"}) {
            std::filesystem::remove(file(name));
        }
        logged_.clear();
    }

    void write(const std::filesystem::path& path, const std::string& content) const {
        std::ofstream(path, std::ios::binary) << content;
    }

    std::string read(const std::filesystem::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

    void script(const std::string& name, const std::string& body) const {
        // The shebang and the 0755 mode let run_child start the script directly by its path.
        write(bin_ / name, "#!/bin/sh\n" + body);
        ::chmod((bin_ / name).c_str(), 0755);
    }

    // `ufw status` prints `status` (to standard error when it fails) and ends with `status_code`;
    // every other call is recorded, its arguments one per line and "--" after them.
    void ufw(const std::string& status, int status_code, const std::string& allow_body = "") const {
        write(file("status.txt"), status);
        // When the look fails, its text goes to standard error, so standard output stays empty;
        // rule_in_place then falls back to the config file.
        const std::string to = status_code == 0 ? "" : " >&2";
        // The status branch records LC_ALL, so tests can check that kUntranslated reached the
        // child. Every other call appends its arguments to ufw-calls, so several allow calls in
        // one run pile up there, and then runs allow_body.
        script("ufw",
               "if [ \"$1\" = status ]; then\n"
               "  printf '%s' \"$LC_ALL\" > '" +
                   file("status-locale").string() +
                   "'\n"
                   "  /bin/cat '" +
                   file("status.txt").string() + "'" + to +
                   "\n"
                   "  exit " +
                   std::to_string(status_code) +
                   "\n"
                   "fi\n"
                   "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                   file("ufw-calls").string() +
                   "'\n"
                   "printf -- '--\\n' >> '" +
                   file("ufw-calls").string() + "'\n" + allow_body);
    }

    // `pkexec` records its arguments and then does `then`: by default it runs them, as it would
    // after the operator's consent; xargs is the system's own.
    void pkexec(const std::string& then = "exec \"$@\"\n") const {
        // The system xargs is linked into bin_ because PATH holds nothing else, and that link's
        // path is what ensure passes to pkexec.
        std::filesystem::create_symlink("/usr/bin/xargs", bin_ / "xargs");
        // The arguments are written with > rather than appended, and pkexec_ran() tests only
        // whether the file exists.
        script("pkexec", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                             file("pkexec-args").string() + "'\n" + then);
    }

    std::string ensure() {
        // Every logged line is copied, so tests can compare the whole log, including an empty one.
        const LogCallback log([this](std::string_view line) { logged_.emplace_back(line); });
        return ensure_firewall_rule(log, kPort, setup_);
    }

    bool pkexec_ran() const { return std::filesystem::exists(file("pkexec-args")); }

    // --max-args=11 is the length of ufw_allow_arguments for one subnet: allow, from, subnet, to,
    // any, port, number, proto, tcp, comment and the name. xargs therefore starts one ufw per
    // subnet.
    std::string expected_pkexec_args() const {
        return (bin_ / "xargs").string() + "\n--null\n--no-run-if-empty\n--max-args=11\n" +
               (bin_ / "ufw").string() + "\n";
    }

    static std::string allow_call(const std::string& subnet) {
        // One allow call as the ufw script records it: one argument per line, then "--".
        return "allow\nfrom\n" + subnet +
               "\nto\nany\nport\n4103\nproto\ntcp\ncomment\nBrisko POS - pinterminal "
               "(OPI-NL)\n--\n";
    }

    testing::TempDataDir dir_;
    std::filesystem::path bin_;
    std::string saved_path_;
    FirewallSetup setup_;
    std::vector<std::string> logged_;
};

TEST_F(FirewallRule, WithoutUfwThereIsNothingToOpen) {
    pkexec();

    // There is no ufw on PATH, so ensure returns "ok" at once, logs nothing and never starts
    // pkexec.
    EXPECT_EQ(ensure(), "ok");
    EXPECT_TRUE(logged_.empty());
    EXPECT_FALSE(pkexec_ran());
}

TEST_F(FirewallRule, NothingIsWrittenWhenUfwIsOffOrAlreadyLetsThePortIn) {
    // In every case rule_in_place is true. The status says inactive, or lists the rule, or lists
    // the comment on 41030, which still matches by substring. In the last case the look fails and
    // the config says ENABLED=no.
    const struct {
        const char* name;
        std::string status;
        int status_code;
        std::optional<std::string> config;
    } cases[] = {
        {"inactive", "Status: inactive\n", 0, std::nullopt},
        {"rule listed", active_status("22/tcp ALLOW Anywhere\n" + kRuleLine), 0, std::nullopt},
        {"rule for 41030",
         active_status("41030/tcp ALLOW 192.168.1.0/24 # Brisko POS - "
                       "pinterminal (OPI-NL)\n"),
         0, std::nullopt},
        {"not root, switched off", "ERROR: You need to be root to run this script\n", 1,
         "# /etc/ufw/ufw.conf\n#\nENABLED=no\nLOGLEVEL=low\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        if (c.config) write(file("ufw.conf"), *c.config);
        ufw(c.status, c.status_code);
        pkexec();

        EXPECT_EQ(ensure(), "ok");
        EXPECT_TRUE(logged_.empty());
        EXPECT_FALSE(pkexec_ran());
        // The status look ran with LC_ALL=C in every case, the failed look included.
        EXPECT_EQ(read(file("status-locale")), "C");
    }
}

TEST_F(FirewallRule, AMissingRuleIsAddedForEverySubnetUnderOnePrompt) {
    // In every case rule_in_place is false. Either the listed rules have 4103 without the comment
    // or the comment on another port, or the look fails and the config says yes or is missing.
    const struct {
        const char* name;
        std::string status;
        int status_code;
        std::optional<std::string> config;
    } cases[] = {
        {"other rules only",
         active_status("4103/tcp ALLOW Anywhere\n"
                       "4104/tcp ALLOW 192.168.1.0/24 # Brisko POS - pinterminal (OPI-NL)\n"),
         0, std::nullopt},
        {"not root, switched on", "ERROR: You need to be root to run this script\n", 1,
         "ENABLED=yes\n"},
        {"not root, no configuration", "ERROR: You need to be root to run this script\n", 1,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        if (c.config) write(file("ufw.conf"), *c.config);
        ufw(c.status, c.status_code);
        pkexec();

        EXPECT_EQ(ensure(), "toegevoegd");
        EXPECT_EQ(logged_,
                  std::vector<std::string>{"[OPI] Firewallregel toegevoegd voor poort 4103"});
        EXPECT_EQ(read(file("pkexec-args")), expected_pkexec_args());
        // xargs started ufw once per subnet, in the order setup_.subnets returns them.
        EXPECT_EQ(read(file("ufw-calls")), allow_call("192.168.1.0/24") + allow_call("10.0.0.0/8"));
    }
}

TEST_F(FirewallRule, AFailedWriteIsLoggedWithItsStatusAndErrorOutput) {
    // pkexec_does replaces pkexec's default of running its command, and ufw_allow_does runs after
    // each allow call is recorded. The refusal text holds a byte that is not valid UTF-8 and must
    // reach the log replaced, since error output goes through lossy_utf8.
    const struct {
        const char* name;
        std::string pkexec_does;
        std::string ufw_allow_does;
        std::string line;
    } cases[] = {
        {"refused",
         "printf 'Not authorized\\n\\nThis incident has been reported \\377.\\n' >&2\n"
         "exit 1\n",
         "",
         "[OPI] Firewallregel niet toegevoegd: exit code: 1 - Not authorized\n\nThis incident has "
         "been reported \xEF\xBF\xBD.\n"},
        {"killed", "kill -9 $$\n", "",
         "[OPI] Firewallregel niet toegevoegd: signal: 9 (SIGKILL) - "},
        // xargs runs every command and then reports that one failed with its own code.
        {"ufw refuses", "exec \"$@\"\n", "printf 'ERROR: Bad port\\n' >&2\nexit 1\n",
         "[OPI] Firewallregel niet toegevoegd: exit code: 123 - ERROR: Bad port\n"
         "ERROR: Bad port\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // An active status without the rule brings every case to pkexec. When ufw refuses, both
        // subnets' calls fail, so its error text appears twice in the log.
        ufw(active_status(""), 0, c.ufw_allow_does);
        pkexec(c.pkexec_does);

        EXPECT_EQ(ensure(), "mislukt");
        // The log line joins child_status_text and the error output with " - "; a killed pkexec
        // leaves no error output, so the line ends after the dash.
        EXPECT_EQ(logged_, std::vector<std::string>{c.line});
    }
}

TEST_F(FirewallRule, AnElevationProgramThatIsNotThereIsAFailureToStart) {
    // pkexec() is not called, so bin_ has ufw but no pkexec; the start error text is logged as it
    // is.
    ufw(active_status(""), 0);

    EXPECT_EQ(ensure(), "mislukt");
    EXPECT_EQ(logged_, std::vector<std::string>{"[OPI] Firewallregel niet toegevoegd: No such file "
                                                "or directory (os error 2)"});
}

// A ufw or pkexec planted in the working folder is never run, whatever relative entries PATH
// holds; the firewall tools come from absolute folders alone.
TEST_F(FirewallRule, ToolsPlantedInTheWorkingFolderNeverRun) {
    const std::filesystem::path work = dir_.path() / "work";
    const std::filesystem::path planted = dir_.path() / "planted-ran";
    // A ufw and a pkexec in both the working folder and its bin subfolder append their own path to
    // planted-ran if they are ever started.
    for (const auto& folder : {work, work / "bin"}) {
        std::filesystem::create_directories(folder);
        for (const char* name : {"ufw", "pkexec"}) {
            write(folder / name, "#!/bin/sh\necho \"$0\" >> '" + planted.string() + "'\n");
            ::chmod((folder / name).c_str(), 0755);
        }
    }
    const auto old_folder = std::filesystem::current_path();
    std::filesystem::current_path(work);

    ::setenv("PATH", ".:bin::", 1);
    // PATH holds only relative and empty entries, and none of them counts, so no ufw is found.
    EXPECT_EQ(ensure(), "ok");  // no ufw at all
    ufw(active_status(""), 0);
    ::setenv("PATH", (".:bin::" + bin_.string() + ":").c_str(), 1);
    // Now ufw comes from bin_, but the planted pkexec is skipped, so starting pkexec fails with
    // error 2.
    EXPECT_EQ(ensure(), "mislukt");  // ufw from bin_, but no pkexec
    std::filesystem::current_path(old_folder);

    EXPECT_EQ(logged_, std::vector<std::string>{"[OPI] Firewallregel niet toegevoegd: No such file "
                                                "or directory (os error 2)"});
    // On failure, the file's contents name the script that ran.
    EXPECT_FALSE(std::filesystem::exists(planted)) << read(planted);
}

TEST_F(FirewallRule, WithoutAnIpv4NetworkThereIsNoRuleToWrite) {
    ufw(active_status(""), 0);
    pkexec();
    // With no subnets, ensure stops after the look and before pkexec, and logs the no-network
    // line.
    setup_.subnets = [] { return std::vector<std::string>{}; };

    EXPECT_EQ(ensure(), "mislukt");
    EXPECT_EQ(logged_, std::vector<std::string>{
                           "[OPI] Firewallregel niet toegevoegd: geen lokaal IPv4-netwerk"});
    EXPECT_FALSE(pkexec_ran());
}

// The real ufw, run in a network and mount namespace of its own: its rules and its configuration
// stay there, so the machine's firewall is never touched. Needs root and an installed ufw.
constexpr const char* kInsideNamespace = "BRISKO_TEST_UFW_NAMESPACE";

TEST(FirewallRealUfw, AddsTheRuleOnceAndThenFindsIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    if (!find_program("ufw", FirewallSetup{}.admin_dirs)) GTEST_SKIP() << "ufw is not installed";
    if (!find_program("unshare")) GTEST_SKIP() << "unshare is not installed";
    // This test binary, which the shell inside the namespace starts again, filtered to the Inside
    // test.
    const auto self = std::filesystem::read_symlink("/proc/self/exe");

    // The folder the tmpfs is mounted on inside the namespace, so the copied /etc/ufw lives only
    // there.
    testing::TempDataDir copy;

    // Inside: /etc/ufw replaced by a copy of itself on a file system that ends with the namespace.
    const std::string namespace_setup =
        "set -e\n"
        "mount -t tmpfs brisko-test \"$1\"\n"
        "cp -a /etc/ufw/. \"$1\"/ && mount --bind \"$1\" /etc/ufw\n"
        "exec \"$0\" --gtest_filter=FirewallRealUfw.Inside\n";
    // sh -c receives the script, then this binary as $0 and the copy folder as $1. The environment
    // change lets the restarted Inside test proceed.
    const auto run = run_child({"unshare", "--net", "--mount", "--propagation", "private", "sh",
                                "-c", namespace_setup, self.string(), copy.path().string()},
                               {}, {std::string(kInsideNamespace) + "=1"});

    ASSERT_TRUE(run) << run.error();
    // The restart must exit 0, pass one test and skip none, so a skip inside is not taken for
    // success.
    EXPECT_EQ(run->exit_code, 0) << run->standard_output << run->error_output;
    EXPECT_NE(run->standard_output.find("[  PASSED  ] 1 test"), std::string::npos)
        << run->standard_output;
    EXPECT_EQ(run->standard_output.find("SKIPPED"), std::string::npos) << run->standard_output;
}

TEST(FirewallRealUfw, Inside) {
    // Without the variable this test skips, so it runs only when the test above starts it.
    if (!std::getenv(kInsideNamespace)) GTEST_SKIP() << "runs inside AddsTheRuleOnceAndThenFindsIt";
    testing::TempDataDir dir;
    // Consent is not asked inside a test: the stand-in pkexec runs its command as root directly.
    const auto bin = dir.path() / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "pkexec") << "#!/bin/sh\nexec \"$@\"\n";
    ::chmod((bin / "pkexec").c_str(), 0755);
    ::setenv("PATH", (bin.string() + ":/usr/sbin:/usr/bin:/sbin:/bin").c_str(), 1);
    // Only subnets is changed; the other fields keep their defaults.
    FirewallSetup setup;
    setup.subnets = [] { return std::vector<std::string>{"192.168.1.0/24", "10.0.0.0/8"}; };
    std::vector<std::string> logged;
    const LogCallback log([&](std::string_view line) { logged.emplace_back(line); });

    EXPECT_EQ(ensure_firewall_rule(log, kPort, setup), "ok");  // a fresh namespace: not running
    const auto enabled = run_child({"ufw", "--force", "enable"});
    ASSERT_TRUE(enabled && enabled->exit_code == 0) << (enabled ? enabled->error_output : "");

    // Once ufw is enabled, the first call adds the rule for both subnets and the second finds it,
    // so only one line is logged.
    EXPECT_EQ(ensure_firewall_rule(log, kPort, setup), "toegevoegd");
    EXPECT_EQ(ensure_firewall_rule(log, kPort, setup), "ok");
    EXPECT_EQ(logged, std::vector<std::string>{"[OPI] Firewallregel toegevoegd voor poort 4103"});

    const auto status = run_child({"ufw", "status"});
    ASSERT_TRUE(status);
    for (const char* subnet : {"192.168.1.0/24", "10.0.0.0/8"}) {
        const auto at = status->standard_output.find(subnet);
        ASSERT_NE(at, std::string::npos) << status->standard_output;
        // When the subnet is on the first line, rfind gives npos, and npos + 1 wraps to 0, the
        // start of the text.
        const auto line_start = status->standard_output.rfind('\n', at) + 1;
        const auto line = status->standard_output.substr(
            line_start, status->standard_output.find('\n', at) - line_start);
        EXPECT_TRUE(line.starts_with("4103/tcp ")) << line;
        EXPECT_NE(line.find("ALLOW"), std::string::npos) << line;
        EXPECT_TRUE(line.ends_with("# Brisko POS - pinterminal (OPI-NL)")) << line;
    }
}

// The IPv6 line and the comment on 41030 both count. A 4103 line without the full comment, or the
// comment on 4104, does not.
TEST(FirewallStatus, FindsTheRuleByItsCommentAndThePortsDigits) {
    const struct {
        std::string status;
        bool listed;
    } cases[] = {
        {active_status(kRuleLine), true},
        {active_status("4103/tcp (v6) ALLOW Anywhere (v6) # Brisko POS - pinterminal (OPI-NL)\n"),
         true},
        {active_status("41030/tcp ALLOW 10.0.0.0/8 # Brisko POS - pinterminal (OPI-NL)\n"), true},
        {active_status("4103/tcp ALLOW Anywhere\n"), false},
        {active_status("4103/tcp ALLOW Anywhere\n"
                       "4104/tcp ALLOW 10.0.0.0/8 # Brisko POS - pinterminal (OPI-NL)\n"),
         false},
        {active_status("4103/tcp ALLOW 10.0.0.0/8 # Brisko POS - pinterminal\n"), false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firewall_rule_listed(c.status, kPort), c.listed) << c.status;
}

TEST(FirewallStatus, ReadsOnlyTheInactiveLineAsOff) {
    EXPECT_TRUE(ufw_status_inactive("Status: inactive\n"));
    EXPECT_FALSE(ufw_status_inactive(active_status(kRuleLine)));
    // Only the exact English line counts, so a translated status reads as not inactive; this is
    // why the look runs with kUntranslated.
    EXPECT_FALSE(ufw_status_inactive("Status: inactief\n"));
    EXPECT_FALSE(ufw_status_inactive(""));
}

// Trailing whitespace including \r is trimmed, quotes are stripped from both ends, and case is
// ignored. A commented line does not start with ENABLED=, the last ENABLED= line wins, and an
// empty config is off.
TEST(FirewallConfig, ReadsEnabledAsUfwDoes) {
    const struct {
        const char* config;
        bool enabled;
    } cases[] = {
        {"# /etc/ufw/ufw.conf\n#\nENABLED=no\nLOGLEVEL=low\n", false},
        {"ENABLED=yes\nLOGLEVEL=low\n", true},
        {"ENABLED=\"YES\"\n", true},
        {"ENABLED='yes'  \r\n", true},
        {"#ENABLED=yes\nENABLED=no\n", false},
        {"ENABLED=yes\nENABLED=no\n", false},
        {"ENABLED=no\nENABLED=yes", true},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ufw_enabled_in_config(c.config), c.enabled) << c.config;
}

TEST(FirewallStatusText, WritesExitCodesAndSignals) {
    EXPECT_EQ(child_status_text(1, 0), "exit code: 1");
    EXPECT_EQ(child_status_text(126, 0), "exit code: 126");
    // An exit code with the top bit set is printed in hex; a signal gets its abbreviation with SIG
    // in front.
    EXPECT_EQ(child_status_text(static_cast<int>(0xC0000005u), 0), "exit code: 0xc0000005");
    EXPECT_EQ(child_status_text(0, 9), "signal: 9 (SIGKILL)");
    EXPECT_EQ(child_status_text(0, 15), "signal: 15 (SIGTERM)");
}

}  // namespace
}  // namespace brisko
