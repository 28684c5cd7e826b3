#pragma once

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace brisko {

// The files the programs read whole (their own records, another program's id file) are small; this
// bound lies far above any real one, so that a huge file or a link to a device cannot fill memory.
inline constexpr std::size_t kSmallFileLimit = std::size_t{1} << 20;

// The whole file, or nothing when it cannot be read: missing, not a regular file (a folder, a
// FIFO, a device), longer than `max_bytes`, or a read error. Never waits on a FIFO; never throws.
std::optional<std::string> read_file(const std::filesystem::path& path,
                                     std::size_t max_bytes = kSmallFileLimit);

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
