/*
 * Builds the paths of the remote-support files from data_dir() on every call and reads the small
 * files the RustDesk set-up leaves there. Both readers go through read_remote_support_file and the
 * shared file_text normalisation, then apply their own test: a digits-only id, or an exact relay
 * name. rustdesk_exe_candidates only joins folders it is given and touches no file.
 */
#include "support/rustdesk_files.h"

#include <algorithm>

#include "common/data_dir.h"
#include "common/file_io.h"
#include "common/utf8.h"
#include "common/utf8_path.h"
#include "support/rustdesk_script.h"

namespace brisko {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The file's text with leading byte-order marks removed and trimmed; nothing when it is not text.
std::optional<std::string> file_text(const std::optional<std::string>& bytes) {
    // UTF-8 is checked before anything is stripped, so "\xFF42" gives no text rather than "42".
    if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
    std::string_view text = *bytes;
    while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    return std::string(trim_unicode_whitespace(text));
}

}  // namespace

std::filesystem::path rustdesk_id_path() {
    return data_dir() / "rustdesk_id.txt";
}
std::filesystem::path rustdesk_server_path() {
    return data_dir() / "rustdesk_server.txt";
}
std::filesystem::path rustdesk_attempt_path() {
    return data_dir() / "rustdesk_poging_v3.txt";
}
std::filesystem::path rustdesk_installer_path() {
    return data_dir() / kRustDeskInstallerName;
}
std::filesystem::path rustdesk_script_path() {
    return data_dir() / kRustDeskScriptName;
}
std::filesystem::path rustdesk_transcript_path() {
    return data_dir() / "rustdesk-log.txt";
}

std::optional<std::string> read_remote_support_file(const std::filesystem::path& path) {
    return read_file(path, kRemoteSupportFileLimit);
}

std::string rustdesk_id_in(const std::optional<std::string>& bytes) {
    const std::optional<std::string> text = file_text(bytes);
    // Length is judged after trimming: 32 digits plus "\r\n" pass, while 33 digits give "".
    if (!text || text->empty() || text->size() > kRemoteIdLimit) return "";
    const bool digits =
        std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits ? *text : "";
}

bool server_file_names(const std::optional<std::string>& bytes, std::string_view relay) {
    const std::optional<std::string> text = file_text(bytes);
    // The comparison is byte for byte, so a relay name that differs only in letter case does not
    // match.
    return text && *text == relay;
}

std::string read_rustdesk_id() {
    return rustdesk_id_in(read_remote_support_file(rustdesk_id_path()));
}

bool rustdesk_server_ok(std::string_view relay) {
    return server_file_names(read_remote_support_file(rustdesk_server_path()), relay);
}

std::vector<std::filesystem::path> rustdesk_exe_candidates(
    const std::optional<std::string>& program_w6432,
    const std::optional<std::string>& program_files) {
    std::vector<std::filesystem::path> candidates;
    // The list order sets the candidate order, and an unset folder is skipped without leaving a
    // gap.
    for (const auto& folder : {program_w6432, program_files}) {
        if (folder) candidates.push_back(path_from_utf8(*folder) / "RustDesk" / "rustdesk.exe");
    }
    return candidates;
}

}  // namespace brisko
