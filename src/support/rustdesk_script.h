#pragma once

#include <string>
#include <string_view>

#include "support/relay_settings.h"

// The PowerShell script that installs RustDesk as a service tied to the relay, and the command
// that runs it elevated. Generated on every system; only Windows runs it.

namespace brisko {

// Where the script reads and writes, as Windows paths.
struct ScriptPaths {
    std::string transcript;   // the script's own transcript
    std::string installer;    // the downloaded RustDesk installer
    std::string user_config;  // the operator's RustDesk configuration folder
    std::string id_file;      // where the service's id goes
    std::string server_file;  // where the relay host goes once the service is seen to use it
};

// `value` (UTF-8) as a single-quoted PowerShell string: every single quote PowerShell knows (the
// apostrophe and U+2018 to U+201B) doubled, so that no value can end the string early.
std::string ps_quote(std::string_view value);

// The configuration RustDesk's service gets: nine lines, without a final line feed.
std::string rustdesk_toml(const RelaySettings& relay);

// The script's text: line feeds only; UTF-8 when written as it is.
std::string rustdesk_script(const ScriptPaths& paths, const RelaySettings& relay);

// The command text for "powershell -NoProfile -NonInteractive -Command": starts a second
// PowerShell elevated (the system asks the operator to agree), hidden, on the script, and waits
// for it at most ten minutes. A refusal ends it with an error.
std::string elevated_launch_command(std::string_view script_path);

}  // namespace brisko
