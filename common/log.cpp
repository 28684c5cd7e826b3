#include "common/log.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "common/data_dir.h"
#include "common/file_io.h"
#include "common/log_callback.h"
#include "common/log_lock.h"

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

// The lock file beside the log (see LogLock).
constexpr std::string_view kLogLockFile = "log.slot";

// How long a writer tries for the lock before it leaves the rotation to a later line: far longer
// than a holder keeps it (a size check and a rename), and short enough that a holder stopped in
// between holds no line up for long.
constexpr auto kLockWait = std::chrono::seconds(2);
constexpr auto kLockRetryPause = std::chrono::milliseconds(1);

bool is_full(const fs::path& log) {
    std::error_code missing;
    const auto size = fs::file_size(log, missing);
    return !missing && size > kLogRotateBytes;
}

void rotate(const fs::path& dir, const fs::path& log) {
    std::error_code ignored;
    if (is_full(log)) fs::rename(log, dir / "log.oud.txt", ignored);
}

// Takes the lock, trying now and then; false when it stayed taken for kLockWait.
bool take(LogLock& lock) {
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kLockRetryPause);
    }
    return true;
}

// Moves a full log.txt to log.oud.txt. Two writers that both saw the full file would otherwise
// both rename, and the second would move the fresh log.txt over the full log.oud.txt: the size is
// checked again under the lock, and only there is the file renamed, once for every writer of the
// folder, threads and processes alike. Appends need no part in it: a line written to the file
// just renamed belongs to the lines before the rotation.
void rotate_when_full(const fs::path& dir, const fs::path& log) {
    if (!is_full(log)) return;
    if (auto lock = LogLock::open(dir / kLogLockFile)) {
        // A lock that stays taken leaves the rotation to a later line; this one goes to log.txt.
        if (take(*lock)) rotate(dir, log);
        return;
    }
    // Without the lock file (a folder we may not write, say) the threads of this process at
    // least take turns.
    static std::mutex rotation;
    const std::lock_guard guard(rotation);
    rotate(dir, log);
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
