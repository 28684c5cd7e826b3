/*
 * Gives the single-instance guard its Unix socket through raw system calls. listen_at clears
 * whatever sits at the path and binds a listener that only this user may use. deliver connects,
 * sends the message and waits for a two-byte "ok" within one deadline. Clearing works relative to
 * an open parent-folder descriptor, stays on the parent's device, and shares one entry budget
 * across the whole recursion.
 */
#include "main/instance_socket.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brisko {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Nothing of ours is ever this deep or this large: what is, is not cleared.
constexpr int kDeepest = 16;
// Each entry looked at, folders included, takes one from this budget across the whole clear.
constexpr int kMostEntries = 10'000;
// The length of the listen queue; a connect beyond it fails in deliver and counts as refused.
constexpr int kBacklog = 64;

std::string errno_text(int error) {
    return std::strerror(error);
}

std::optional<sockaddr_un> address_of(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    // sun_path needs room for the terminating NUL, which the zeroed address supplies, so an empty
    // name or one of sizeof sun_path bytes or more gets no address.
    if (name.empty() || name.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, name.c_str(), name.size());
    return address;
}

std::optional<std::string> remove_entry(int parent, const char* name, dev_t device, int depth,
                                        int& budget);

// Removes the folder `name` in the folder `parent` and what it holds.
std::optional<std::string> remove_folder(int parent, const char* name, dev_t device, int depth,
                                         int& budget) {
    // depth is 0 for the name itself and grows by one for each folder below it; a folder deeper
    // than kDeepest stops the whole clear.
    if (depth > kDeepest) return std::string("te diep om op te ruimen");
    // O_NOFOLLOW makes this fail when a link has taken the folder's place since fstatat looked.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno_text(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_dev != device) {
        ::close(fd);
        return std::string("ligt op een ander bestandssysteem");
    }
    DIR* folder = ::fdopendir(fd);
    if (folder == nullptr) {
        const int error = errno;
        ::close(fd);
        return errno_text(error);
    }
    std::optional<std::string> problem;
    while (!problem) {
        // readdir returns null both at the end and on an error; errno, cleared first, tells the
        // two apart.
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            if (errno != 0) problem = errno_text(errno);
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        problem = remove_entry(::dirfd(folder), entry->d_name, device, depth + 1, budget);
    }
    ::closedir(folder);
    // The folder itself is removed only when everything it held has gone.
    if (!problem && ::unlinkat(parent, name, AT_REMOVEDIR) != 0) problem = errno_text(errno);
    return problem;
}

// Removes `name` in the folder `parent`: a folder with what it holds, anything else (a link
// included) by its name alone. Only what lies on the file system `device` is removed.
std::optional<std::string> remove_entry(int parent, const char* name, dev_t device, int depth,
                                        int& budget) {
    // The budget drops before anything is looked at, so at most 10,000 entries are removed in all,
    // and the 10,001st fails.
    if (--budget < 0) return std::string("te veel om op te ruimen");
    struct stat info {};
    if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // A name that is already gone counts as removed.
        return errno == ENOENT ? std::nullopt : std::optional(errno_text(errno));
    }
    if (S_ISDIR(info.st_mode)) return remove_folder(parent, name, device, depth, budget);
    // A flag of 0 removes a link itself, not what it points to.
    if (::unlinkat(parent, name, 0) != 0 && errno != ENOENT) return errno_text(errno);
    return std::nullopt;
}

// True when `fd` is ready for `events` before the deadline (or has ended, which the next call
// on it reports).
bool wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The time left is rounded down to whole milliseconds, so less than 1 ms left counts as
        // expired.
        if (left.count() <= 0) return false;
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        // EINTR retries with the time then left; any other poll error gives up as if the time had
        // run out.
        if (ready < 0 && errno != EINTR) return false;
    }
}

}  // namespace

std::optional<std::string> clear_name(const fs::path& path) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    // Opened without O_NOFOLLOW: the parent path may pass through links, and only the last name is
    // never followed.
    const UniqueFd parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return folder.string() + ": " + errno_text(errno);
    struct stat info {};
    if (::fstat(static_cast<int>(parent.get()), &info) != 0) {
        return folder.string() + ": " + errno_text(errno);
    }
    int budget = kMostEntries;
    const std::string name = path.filename().string();
    if (auto problem =
            remove_entry(static_cast<int>(parent.get()), name.c_str(), info.st_dev, 0, budget)) {
        return path.string() + ": " + *problem;
    }
    return std::nullopt;
}

Expected<UniqueFd> listen_at(const fs::path& path) {
    const auto address = address_of(path);
    if (!address) return Failure{path.string() + ": de naam is te lang voor een socket"};
    if (auto problem = clear_name(path)) return Failure{*problem};
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int fd = static_cast<int>(listener.get());
    if (!listener ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        return Failure{path.string() + ": " + errno_text(errno)};
    }
    // Only this user may connect, whatever the folder allows.
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, kBacklog) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        return Failure{path.string() + ": " + errno_text(error)};
    }
    return listener;
}

Delivery deliver(const fs::path& path, std::string_view bytes, std::chrono::milliseconds patience) {
    const auto deadline = Clock::now() + patience;
    const auto address = address_of(path);
    if (!address) return Delivery::refused;
    const UniqueFd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const int fd = static_cast<int>(connection.get());
    if (!connection ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        return Delivery::refused;  // also when its queue is full: the caller comes again
    }
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; send then fails with EPIPE, which
        // ends as refused.
        const ssize_t written = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (written > 0) {
            sent += static_cast<std::size_t>(written);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A message only partly sent when the time runs out still counts as unanswered, not
            // refused.
            if (!wait_for(fd, POLLOUT, deadline)) return Delivery::unanswered;
        } else if (errno != EINTR) {
            return Delivery::refused;
        }
    }
    char answer[2] = {};
    std::size_t got = 0;
    while (got < sizeof answer) {
        if (!wait_for(fd, POLLIN, deadline)) return Delivery::unanswered;
        const ssize_t read = ::recv(fd, answer + got, sizeof answer - got, 0);
        if (read > 0) {
            got += static_cast<std::size_t>(read);
        } else if (read == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return Delivery::refused;
        }
    }
    return std::memcmp(answer, "ok", sizeof answer) == 0 ? Delivery::answered : Delivery::refused;
}

}  // namespace brisko
