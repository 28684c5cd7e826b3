// The inbound rule for the device port on Windows: netsh looks, and an elevated command
// interpreter, started through PowerShell, writes it.

#include <mutex>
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
constexpr std::string_view kNotListedAfterWrite = "regel na het schrijven niet gevonden - ";

// True when netsh ran, ended well and lists the port's digits somewhere in what it wrote.
bool rule_listed(std::uint16_t port) {
    const auto looked = run_child(firewall_lookup_arguments());
    return looked && looked->exit_code == 0 &&
           lossy_utf8(looked->standard_output).find(std::to_string(port)) != std::string::npos;
}

}  // namespace

std::string ensure_firewall_rule(const LogCallback& log, std::uint16_t device_port) {
    // One rule at a time: a request that comes while another one's elevation prompt is open waits
    // for it and then finds its rule, instead of raising a second prompt.
    static std::mutex one_rule_at_a_time;
    const std::lock_guard lock(one_rule_at_a_time);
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
    // PowerShell ends with 0 also when the operator declined the prompt or netsh failed inside
    // the elevated command: only the rule itself says that it was written.
    if (!rule_listed(device_port)) {
        log(std::string(kNotAdded) + std::string(kNotListedAfterWrite) +
            lossy_utf8(written->error_output));
        return kRuleFailed;
    }
    log("[OPI] Firewallregel toegevoegd voor poort " + std::to_string(device_port));
    return kRuleAdded;
}

}  // namespace brisko
