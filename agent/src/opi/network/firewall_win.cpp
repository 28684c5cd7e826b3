// The inbound rule for the device port on Windows: netsh looks, and an elevated command
// interpreter, started through PowerShell, writes it.

#include <string>

#include "common/utf8.h"
#include "opi/network/child_process.h"
#include "opi/network/terminal_network.h"
#include "opi/network/windows_commands.h"

namespace brisko {

namespace {

constexpr const char* kRuleFound = "ok";
constexpr const char* kRuleAdded = "toegevoegd";
constexpr const char* kRuleFailed = "mislukt";

constexpr std::string_view kNotAdded = "[OPI] Firewallregel niet toegevoegd: ";

// True when netsh ran, ended well and lists the port's digits somewhere in what it wrote.
bool rule_listed(std::uint16_t port) {
    const auto looked = run_child(firewall_lookup_arguments());
    return looked && looked->exit_code == 0 &&
           lossy_utf8(looked->standard_output).find(std::to_string(port)) != std::string::npos;
}

}  // namespace

std::string ensure_firewall_rule(const LogCallback& log, std::uint16_t device_port) {
    if (rule_listed(device_port)) return kRuleFound;
    const auto written = run_child(firewall_write_arguments(device_port));
    if (!written) {
        log(std::string(kNotAdded) + written.error());
        return kRuleFailed;
    }
    if (written->exit_code != 0) {
        log(std::string(kNotAdded) +
            windows_exit_status_text(static_cast<std::uint32_t>(written->exit_code)) + " - " +
            lossy_utf8(written->error_output));
        return kRuleFailed;
    }
    log("[OPI] Firewallregel toegevoegd voor poort " + std::to_string(device_port));
    return kRuleAdded;
}

}  // namespace brisko
