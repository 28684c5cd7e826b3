#include <windows.h>

#include "common/log_lock.h"

namespace brisko {

namespace {

HANDLE handle_of(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

std::optional<LogLock> LogLock::open(const std::filesystem::path& path) {
    // Reading is all a lock needs; shared in every way, like the log itself, and not inherited
    // by child processes.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    return LogLock(reinterpret_cast<std::intptr_t>(file));
}

bool LogLock::try_lock() {
    OVERLAPPED first_byte{};
    locked_ = ::LockFileEx(handle_of(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                           0, 1, 0, &first_byte) != 0;
    return locked_;
}

LogLock::~LogLock() {
    if (handle_ == kNoHandle) return;
    // Windows frees the locks of a closed file only in its own time: unlocked first.
    if (locked_) {
        OVERLAPPED first_byte{};
        ::UnlockFileEx(handle_of(handle_), 0, 1, 0, &first_byte);
    }
    ::CloseHandle(handle_of(handle_));
}

}  // namespace brisko
