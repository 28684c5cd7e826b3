/*
 * Builds what the Windows build hands its child processes: netsh's look-up of the firewall rule,
 * an elevated PowerShell command that rewrites it, and log text for exit codes.
 * windows_command_line joins an argument list into one line, passing each argument through quoted
 * so that the C runtime splits the line back into the same arguments.
 */
#include "opi/network/windows_commands.h"

#include <cstdio>

#include "opi/network/terminal_network.h"

namespace brisko {

namespace {

// An empty argument is quoted or it would vanish when the line is split; backslashes alone need no
// quotes.
bool needs_quotes(const std::string& argument) {
    return argument.empty() || argument.find_first_of(" \t\"") != std::string::npos;
}

// One argument as the C runtime's command-line reader will give it back.
std::string quoted(const std::string& argument) {
    if (!needs_quotes(argument)) return argument;
    std::string text = "\"";
    // Backslashes are counted, not copied, because how many to write depends on what follows them.
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled; elsewhere they stand for themselves.
        text.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        text.push_back(c);
    }
    // The closing quote follows: backslashes before it are doubled too.
    text.append(backslashes * 2, '\\');
    return text + "\"";
}

}  // namespace

std::string windows_command_line(const std::vector<std::string>& arguments) {
    std::string line;
    for (const auto& argument : arguments) {
        if (!line.empty()) line.push_back(' ');
        line += quoted(argument);
    }
    return line;
}

std::vector<std::string> firewall_lookup_arguments() {
    return {"netsh", "advfirewall", "firewall",
            "show",  "rule",        std::string("name=") + kFirewallRuleName};
}

std::vector<std::string> firewall_write_arguments(std::uint16_t port) {
    const std::string name = kFirewallRuleName;
    // cmd's "&" runs the add after the delete, so a repeated write leaves one rule of the name;
    // the single quotes keep the whole cmd line one argument.
    const std::string command =
        "Start-Process -Verb RunAs -WindowStyle Hidden -Wait cmd -ArgumentList '/c netsh "
        "advfirewall firewall delete rule name=\"" +
        name + "\" & netsh advfirewall firewall add rule name=\"" + name +
        "\" dir=in action=allow protocol=TCP localport=" + std::to_string(port) +
        " remoteip=localsubnet'";
    return {"powershell", "-NoProfile", "-NonInteractive", "-Command", command};
}

std::string windows_exit_status_text(std::uint32_t exit_code) {
    // Codes below 0x80000000 print in decimal, the rest in lower-case hex.
    if ((exit_code & 0x8000'0000u) == 0) return "exit code: " + std::to_string(exit_code);
    // 16 chars hold "0x", eight hex digits and the terminating NUL.
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(exit_code));
    return std::string("exit code: ") + text;
}

}  // namespace brisko
