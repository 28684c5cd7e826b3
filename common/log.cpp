#include "common/log.h"

#include <filesystem>
#include <mutex>

#include "common/data_dir.h"
#include "common/file_io.h"
#include "common/log_callback.h"

namespace brisko {

namespace fs = std::filesystem;

std::string format_log_line(std::time_t when, std::string_view message) {
    const std::tm local = local_time(when);
    char stamp[32];
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line;
    line.reserve(n + 3 + message.size() + 1);
    line.append(stamp, n).append(" - ").append(message).push_back('\n');
    return line;
}

namespace {

// Moves a full log.txt to log.oud.txt. The size check and the rename are one step for the whole
// process: two writers that both saw the full file would otherwise both rename, and the second
// would move the fresh log.txt over the full log.oud.txt. Appends need no part in it: a line
// written to the file just renamed belongs to the lines before the rotation.
void rotate_when_full(const fs::path& dir, const fs::path& log) {
    static std::mutex rotation;
    const std::lock_guard lock(rotation);
    std::error_code ignored;
    const auto size = fs::file_size(log, ignored);
    if (!ignored && size > kLogRotateBytes) fs::rename(log, dir / "log.oud.txt", ignored);
}

}  // namespace

void write_log(std::string_view message) {
    std::error_code ignored;
    create_data_dir(ignored);
    const fs::path dir = data_dir();
    const fs::path log = dir / "log.txt";
    rotate_when_full(dir, log);

    // One write per line: lines appended by several threads or processes at once stay whole.
    append_to_file(log, format_log_line(std::time(nullptr), message));
}

LogCallback log_to_file() {
    return LogCallback([](std::string_view message) { write_log(message); });
}

}  // namespace brisko
