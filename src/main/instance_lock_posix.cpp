/*
 * Finds the guard's folder and takes the lock file in it. guard_folder uses $XDG_RUNTIME_DIR as
 * given; without it, guard_folder uses a per-user folder under /tmp that private_folder creates
 * and checks. InstanceLock::try_take then holds an flock on a file there, and the object owns that
 * descriptor: it hands it on when moved and closes it when destroyed.
 */
#include "main/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace brisko {

namespace {

std::string errno_text(int error) {
    return std::strerror(error);
}

}  // namespace

std::filesystem::path guard_folder_for(std::string_view runtime_folder, unsigned user_id) {
    if (!runtime_folder.empty()) return std::filesystem::path(runtime_folder);
    // With no runtime folder, user 1000 gets "/tmp/brisko-pos-1000".
    return "/tmp/brisko-pos-" + std::to_string(user_id);
}

Expected<std::filesystem::path> guard_folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string_view runtime_folder = runtime != nullptr ? runtime : "";
    const std::filesystem::path folder = guard_folder_for(runtime_folder, ::geteuid());
    // The session's folder is its own already; the one under /tmp is ours to make private.
    if (!runtime_folder.empty()) return folder;
    return private_folder(folder);
}

Expected<std::filesystem::path> private_folder(const std::filesystem::path& folder) {
    // EEXIST is accepted because an existing folder is judged by the owner and mode checks below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return Failure{folder.string() + ": " + errno_text(errno)};
    }
    // Opened without following a link, so that the checks and the mode apply to what is used.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Failure{folder.string() + ": " + errno_text(errno)};
    struct stat info {};
    std::string problem;
    if (::fstat(fd, &info) != 0) {
        problem = errno_text(errno);
    } else if (info.st_uid != ::geteuid()) {
        problem = "hoort bij een andere gebruiker";
    } else if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        problem = errno_text(errno);
    }
    ::close(fd);
    if (!problem.empty()) return Failure{folder.string() + ": " + problem};
    return folder;
}

Expected<std::optional<InstanceLock>> InstanceLock::try_take(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Failure{file.string() + ": " + errno_text(errno)};
    // With LOCK_NB, a lock held elsewhere fails at once with EWOULDBLOCK instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        // A lock held by another process gives an empty optional, not a Failure.
        if (error == EWOULDBLOCK) return std::optional<InstanceLock>();
        return Failure{file.string() + ": " + errno_text(error)};
    }
    return std::optional<InstanceLock>(InstanceLock(fd));
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        // The lock this object held is released before it takes over the other's descriptor.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    // Closing the only descriptor of the open file releases its flock.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace brisko
