#pragma once

// The command lines that the Windows build hands to its child processes, as pure functions so
// that every system can test them.

#include <cstdint>
#include <string>
#include <vector>

namespace brisko {

// The arguments joined into one Windows command line with the standard quoting: an argument that
// is empty or holds a blank, tab or double quote goes in double quotes, each double quote in it
// is preceded by a backslash, and backslashes just before a double quote are doubled.
std::string windows_command_line(const std::vector<std::string>& arguments);

// netsh's look-up of the device port's rule, by its name.
std::vector<std::string> firewall_lookup_arguments();

// PowerShell starting the command interpreter elevated, hidden and waited for, which deletes
// every rule of that name and adds it anew for the port.
std::vector<std::string> firewall_write_arguments(std::uint16_t port);

// How a Windows process ended, for the log: "exit code: 1", or "exit code: 0xc0000005" when the
// code's top bit is set.
std::string windows_exit_status_text(std::uint32_t exit_code);

}  // namespace brisko
