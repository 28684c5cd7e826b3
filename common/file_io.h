#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace brisko {

// The whole file, or nothing when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Replaces `path` whole: the bytes go to a temporary file in the same folder, created with
// `mode`, which is then renamed over the old file, so readers see the old or the new file,
// never a part. The error is the system's.
std::error_code replace_file(const std::filesystem::path& path, std::string_view bytes,
                             std::filesystem::perms mode);

}  // namespace brisko
