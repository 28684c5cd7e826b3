#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace brisko {

// The whole file, or nothing when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Replaces `path` whole: the bytes go to a temporary file in the same folder, created with
// `mode` (where the system has modes), which is then renamed over the old file, so readers see
// the old or the new file, never a part. The error is the system's.
std::error_code replace_file(const std::filesystem::path& path, std::string_view bytes,
                             std::filesystem::perms mode);

// replace_file for a file that holds a secret: readable only by the account that writes it (on
// Windows also by SYSTEM and the Administrators, and not inheriting the folder's access list).
std::error_code replace_private_file(const std::filesystem::path& path, std::string_view bytes);

// Appends the bytes with one write, creating the file: lines appended by several threads or
// processes at once stay whole. False when the file could not be opened or written.
bool append_to_file(const std::filesystem::path& path, std::string_view bytes);

// The local calendar time of `when`.
std::tm local_time(std::time_t when);

}  // namespace brisko
