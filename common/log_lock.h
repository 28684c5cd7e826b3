#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

namespace brisko {

// An open lock file whose lock orders the rotation of the log among every process that writes
// one data folder: the till, a second launch before it hands over, a restart that overlaps its
// predecessor, the device service on its own. One file per system: log_lock_posix.cpp (flock),
// log_lock_win.cpp (LockFileEx). The lock belongs to the open file, so two opens within one
// process exclude each other as well: the process's threads need no lock besides it.
class LogLock {
  public:
    // The lock file at `path`, created when missing; none when it cannot be opened.
    static std::optional<LogLock> open(const std::filesystem::path& path);

    // Takes the lock when no other open of the file holds it; false, at once, when one does.
    bool try_lock();

    LogLock(LogLock&& other) noexcept
        : handle_(std::exchange(other.handle_, kNoHandle)),
          locked_(std::exchange(other.locked_, false)) {}
    LogLock& operator=(LogLock&&) = delete;
    ~LogLock();  // releases the lock and closes the file

  private:
    static constexpr std::intptr_t kNoHandle = -1;
    explicit LogLock(std::intptr_t handle) : handle_(handle) {}

    std::intptr_t handle_;  // a file descriptor, or a HANDLE on Windows
    bool locked_ = false;
};

}  // namespace brisko
