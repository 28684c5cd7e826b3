#include <string.h>  // sigabbrev_np

#include <algorithm>
#include <cctype>
#include <sstream>

#include "common/file_io.h"
#include "common/program_search.h"
#include "common/utf8.h"
#include "opi/network/child_process.h"
#include "opi/network/terminal_network.h"

namespace brisko {

namespace {

constexpr const char* kRuleFound = "ok";
constexpr const char* kRuleAdded = "toegevoegd";
constexpr const char* kRuleFailed = "mislukt";

constexpr std::string_view kNotAddedLine = "[OPI] Firewallregel niet toegevoegd: ";
constexpr std::string_view kAddedLine = "[OPI] Firewallregel toegevoegd voor poort ";
constexpr std::string_view kNoSubnet = "geen lokaal IPv4-netwerk";

constexpr std::string_view kStatusInactive = "Status: inactive";

// ufw's messages may follow the user's language ("Status: inactief"); the look reads the English.
// ufw is Python, whose gettext lets LANGUAGE win over LC_ALL unless it is empty.
const std::vector<std::string> kUntranslated{"LANGUAGE=", "LC_ALL=C"};

// The lines of a text, without their line ends.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// True when the firewall needs nothing from us: not running, or the rule is already there. A look
// that fails says nothing, except that a firewall switched off in its configuration is off.
bool rule_in_place(const std::filesystem::path& ufw, std::uint16_t port,
                   const FirewallSetup& setup) {
    const auto status = run_child({ufw.string(), "status"}, {}, kUntranslated);
    if (status && status->signal == 0 && status->exit_code == 0) {
        const auto& output = status->standard_output;
        return ufw_status_inactive(output) || firewall_rule_listed(output, port);
    }
    // Typically "You need to be root": the device service runs as the desktop user.
    const auto config = read_file(setup.ufw_config);
    return config && !ufw_enabled_in_config(*config);
}

// The input for `xargs --null`: the arguments of one `ufw allow` per subnet, each ended by a NUL.
std::string allow_commands(const std::vector<std::string>& subnets, std::uint16_t port) {
    std::string input;
    for (const auto& subnet : subnets) {
        for (const auto& argument : ufw_allow_arguments(subnet, port)) {
            input += argument;
            input += '\0';
        }
    }
    return input;
}

}  // namespace

bool firewall_rule_listed(std::string_view ufw_status, std::uint16_t port) {
    const auto digits = std::to_string(port);
    return std::ranges::any_of(lines_of(ufw_status), [&](std::string_view line) {
        return line.find(kFirewallRuleName) != std::string_view::npos &&
               line.find(digits) != std::string_view::npos;
    });
}

bool ufw_status_inactive(std::string_view ufw_status) {
    return std::ranges::any_of(lines_of(ufw_status),
                               [](std::string_view line) { return line == kStatusInactive; });
}

bool ufw_enabled_in_config(std::string_view config) {
    // As ufw reads it: the last ENABLED= line counts, its value without quotes and in any case.
    bool enabled = false;
    for (auto line : lines_of(config)) {
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
            line.remove_suffix(1);
        }
        if (!line.starts_with("ENABLED=")) continue;
        auto value = line.substr(8);
        while (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
            value.remove_prefix(1);
        }
        while (!value.empty() && (value.back() == '"' || value.back() == '\'')) {
            value.remove_suffix(1);
        }
        enabled = lower(value) == "yes";
    }
    return enabled;
}

std::vector<std::string> ufw_allow_arguments(std::string_view subnet, std::uint16_t port) {
    return {"allow", "from",    std::string(subnet),  "to",
            "any",   "port",    std::to_string(port), "proto",
            "tcp",   "comment", kFirewallRuleName};
}

std::string child_status_text(int exit_code, int signal) {
    if (signal != 0) {
        const char* name = ::sigabbrev_np(signal);
        return "signal: " + std::to_string(signal) +
               (name ? " (SIG" + std::string(name) + ")" : std::string());
    }
    const auto code = static_cast<std::uint32_t>(exit_code);
    if (code & 0x8000'0000u) {
        std::ostringstream hex;
        hex << "0x" << std::hex << code;
        return "exit code: " + hex.str();
    }
    return "exit code: " + std::to_string(code);
}

std::string ensure_firewall_rule(const LogCallback& log, std::uint16_t device_port) {
    return ensure_firewall_rule(log, device_port, FirewallSetup{});
}

std::string ensure_firewall_rule(const LogCallback& log, std::uint16_t device_port,
                                 const FirewallSetup& setup) {
    const auto ufw = find_program("ufw", setup.admin_dirs);
    // Without ufw there is no firewall of ours that could keep the terminal out.
    if (!ufw) return kRuleFound;
    if (rule_in_place(*ufw, device_port, setup)) return kRuleFound;

    const auto subnets = setup.subnets();
    if (subnets.empty()) {
        log(std::string(kNotAddedLine) + std::string(kNoSubnet));
        return kRuleFailed;
    }
    // One elevated xargs runs one ufw command per subnet, so the operator answers one prompt
    // however many networks the PC is on; the commands travel on standard input, NUL-separated,
    // and are never read by a shell.
    // xargs cuts its input into whole ufw commands by their length.
    const auto per_rule = ufw_allow_arguments(subnets.front(), device_port).size();
    const auto xargs = find_program("xargs", setup.admin_dirs);
    const std::vector<std::string> command{"pkexec",
                                           xargs ? xargs->string() : "xargs",
                                           "--null",
                                           "--no-run-if-empty",
                                           "--max-args=" + std::to_string(per_rule),
                                           ufw->string()};
    const auto written = run_child(command, allow_commands(subnets, device_port));
    if (!written) {
        log(std::string(kNotAddedLine) + written.error());
        return kRuleFailed;
    }
    if (written->signal != 0 || written->exit_code != 0) {
        log(std::string(kNotAddedLine) + child_status_text(written->exit_code, written->signal) +
            " - " + lossy_utf8(written->error_output));
        return kRuleFailed;
    }
    log(std::string(kAddedLine) + std::to_string(device_port));
    return kRuleAdded;
}

}  // namespace brisko
