/*
 * Finds the id under which remote support reaches this till: the RustDesk id recorded in the data
 * folder first, otherwise the first AnyDesk configuration text that carries the id key. It then
 * reduces that id to ASCII digits and hands it to the till page as a script. remote_support_id
 * reads every file afresh on each call.
 */
#include "support/remote_support_id.h"

#include "common/utf8.h"
#include "support/rustdesk_files.h"

namespace brisko {

namespace {

constexpr std::string_view kAnyDeskIdKey = "ad.anynet.id=";

}  // namespace

std::optional<std::string> anydesk_id_in(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Only a carriage return directly before a line feed is dropped, so "4\r2" keeps its inner
        // carriage return.
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with(kAnyDeskIdKey)) {
            const std::string_view id = trim_unicode_whitespace(line.substr(kAnyDeskIdKey.size()));
            // An over-long id ends the search with nothing instead of trying later lines, so a
            // 33-digit line hides a following "ad.anynet.id=42".
            if (id.size() > kRemoteIdLimit) return std::nullopt;
            return std::string(id);
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::string remote_support_id(const std::vector<std::filesystem::path>& anydesk_files) {
    std::string id = read_rustdesk_id();
    if (!id.empty()) return id;
    for (const std::filesystem::path& file : anydesk_files) {
        const std::optional<std::string> text = read_remote_support_file(file);
        if (!text || !is_valid_utf8(*text)) continue;
        // The first file holding the key line decides, even when its id is empty.
        if (std::optional<std::string> found = anydesk_id_in(*text)) return *found;
    }
    return "";
}

std::string remote_id_digits(std::string_view id) {
    std::string digits;
    for (const char c : id) {
        if (c >= '0' && c <= '9') digits += c;
    }
    return digits;
}

std::optional<std::string> remote_id_script(std::string_view id) {
    const std::string digits = remote_id_digits(id);
    if (digits.empty()) return std::nullopt;
    return "window.__BRISKO_REMOTE_ID__ = '" + digits + "';";
}

void push_remote_id(const ShellSeam& shell) {
    // Without a till hook, no file is read at all.
    if (!shell.eval_in_till) return;
    if (std::optional<std::string> script = remote_id_script(remote_support_id())) {
        shell.eval_in_till(std::move(*script));
    }
}

}  // namespace brisko
