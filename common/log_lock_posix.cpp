#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "common/log_lock.h"

namespace brisko {

std::optional<LogLock> LogLock::open(const std::filesystem::path& path) {
    // Never waits: a FIFO planted under the name opens at once too.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return std::nullopt;
    return LogLock(fd);
}

bool LogLock::try_lock() {
    locked_ = ::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) == 0;
    return locked_;
}

LogLock::~LogLock() {
    if (handle_ == kNoHandle) return;
    // Released before the close: a child forked meanwhile shares the open file until its exec.
    if (locked_) ::flock(static_cast<int>(handle_), LOCK_UN);
    ::close(static_cast<int>(handle_));
}

}  // namespace brisko
