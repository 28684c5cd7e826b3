#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/relay_settings.h"

// The PowerShell script that installs RustDesk as a service tied to the relay, and the command
// that runs it elevated. Generated on every system; only Windows runs it.

namespace brisko {

// The script and the installer, as written into the data folder and as the elevated step runs
// them: side by side, in a folder of its own.
inline constexpr std::string_view kRustDeskScriptName = "rustdesk-instellen.ps1";
inline constexpr std::string_view kRustDeskInstallerName = "RustDesk_Setup.exe";

// Where the script writes, as Windows paths (UTF-8).
struct ScriptPaths {
    std::string transcript;   // the script's own transcript
    std::string user_config;  // the operator's RustDesk configuration folder
    std::string id_file;      // where the service's id goes
    std::string server_file;  // where the relay host goes once the service is seen to use it
};

// `value` (UTF-8) as a single-quoted PowerShell string: every single quote PowerShell knows (the
// apostrophe and U+2018 to U+201B) doubled, so that no value can end the string early.
std::string ps_quote(std::string_view value);

// The configuration RustDesk's service gets: nine lines, without a final line feed.
std::string rustdesk_toml(const RelaySettings& relay);

// The script file's bytes: UTF-8 after a byte-order mark, line feeds only. It starts the
// installer that lies next to it.
std::string rustdesk_script(const ScriptPaths& paths, const RelaySettings& relay);

// What the elevated step takes over: the folder where the script (and the installer, when one was
// downloaded) were written, and the SHA-256 digest of each as written (hexadecimal).
struct ElevatedFiles {
    std::string folder;
    std::string script_digest;
    std::optional<std::string> installer_digest;
};

// The command text for "powershell -NoProfile -NonInteractive -Command": starts a second
// PowerShell elevated (the system asks the operator to agree), hidden, and waits for it at most
// ten minutes; a refusal ends it with an error. The elevated PowerShell makes a new folder that
// only the Administrators and the system can change, copies the files into it when their digests
// match, and runs the script from there; the folder is removed afterwards.
std::string elevated_launch_command(const ElevatedFiles& files);

}  // namespace brisko
