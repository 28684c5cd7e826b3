#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The remote-support set-up's files in the data folder, and the small readers of the two that
// the set-up script leaves behind. Every path is looked up anew, as the data folder may move.

namespace brisko {

std::filesystem::path rustdesk_id_path();          // rustdesk_id.txt: the id, digits
std::filesystem::path rustdesk_server_path();      // rustdesk_server.txt: the relay host in use
std::filesystem::path rustdesk_attempt_path();     // rustdesk_poging_v3.txt: today's attempts
std::filesystem::path rustdesk_installer_path();   // RustDesk_Setup.exe, while the set-up runs
std::filesystem::path rustdesk_script_path();      // rustdesk-instellen.ps1, left in place
std::filesystem::path rustdesk_transcript_path();  // rustdesk-log.txt, the script's transcript

// The files that the set-up script and AnyDesk leave for us hold an id, a host name or a few
// lines of settings: a longer file is not theirs and counts as absent, as does a longer id.
inline constexpr std::size_t kRemoteSupportFileLimit = 64 * 1024;
inline constexpr std::size_t kRemoteIdLimit = 32;

// One of those files, bounded; nothing when it is missing, not a regular file or too long.
std::optional<std::string> read_remote_support_file(const std::filesystem::path& path);

// The id in the file's bytes: leading U+FEFF removed, white space trimmed, and kept only when
// what remains is one run of at most kRemoteIdLimit ASCII digits; "" otherwise (also for no
// file or invalid UTF-8).
std::string rustdesk_id_in(const std::optional<std::string>& bytes);

// True when the file's bytes, read the same way, are exactly `relay`.
bool server_file_names(const std::optional<std::string>& bytes, std::string_view relay);

// The RustDesk id that the set-up recorded; "" when there is none.
std::string read_rustdesk_id();

// True when the set-up saw RustDesk's service use `relay`.
bool rustdesk_server_ok(std::string_view relay);

// Where an installed RustDesk lives on Windows: "RustDesk\rustdesk.exe" under the values of
// ProgramW6432 and ProgramFiles (each when set), in that order.
std::vector<std::filesystem::path> rustdesk_exe_candidates(
    const std::optional<std::string>& program_w6432,
    const std::optional<std::string>& program_files);

// The installed RustDesk program; nothing when it is not installed.
std::optional<std::filesystem::path> find_rustdesk_exe();

}  // namespace brisko
