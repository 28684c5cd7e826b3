/*
 * POSIX versions of the small-file helpers: bounded reads that take only a regular file,
 * whole-file replacement through a temporary file and a rename, single-write appends, and local
 * time through localtime_r. Failures are reported as errno values in the generic category.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/file_io.h"

namespace brisko {

namespace {

std::error_code last_error() {
    return {errno, std::generic_category()};
}

// Writes every byte, retrying short writes.
std::error_code write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            // An interrupted write wrote nothing, so it is tried again.
            if (errno == EINTR) continue;
            return last_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace

std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
    // Non-blocking, so that opening a FIFO returns at once; the type check then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat info {};
    // fstat runs on the open descriptor, so the type check applies to the very file that was
    // opened; a folder, FIFO or device leaves the result empty.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        bytes.emplace();
        char chunk[16384];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            // The bound is checked before appending. With max_bytes 99, a 100-byte file reaches
            // 100 > 99 on the first read and gives nothing; with max_bytes 100 it passes, and the
            // next read of 0 ends the loop.
            if (n < 0 || bytes->size() + static_cast<std::size_t>(n) > max_bytes) {
                bytes.reset();
                break;
            }
            if (n == 0) break;
            bytes->append(chunk, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return bytes;
}

std::error_code replace_file(const std::filesystem::path& path, std::string_view bytes,
                             std::filesystem::perms mode) {
    // mkstemp replaces the six X's with unique characters and creates the file beside `path`, so
    // the rename stays within one folder.
    std::string temp = path.string() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return last_error();
    std::error_code error;
    // The requested mode is set before any byte is written.
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) error = last_error();
    if (!error) error = write_all(fd, bytes);
    // The data reaches the disk before the rename, so the name never points at bytes that are
    // still only in memory.
    if (!error && ::fsync(fd) != 0) error = last_error();
    // The descriptor is closed on every path; a close error counts only when nothing failed before
    // it.
    if (::close(fd) != 0 && !error) error = last_error();
    if (!error && ::rename(temp.c_str(), path.c_str()) != 0) error = last_error();
    // On any failure the temporary file is removed and the old file stays as it was.
    if (error) ::unlink(temp.c_str());
    return error;
}

std::error_code replace_private_file(const std::filesystem::path& path, std::string_view bytes) {
    return replace_file(path, bytes,
                        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

bool append_to_file(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // Only one write is made: a short write counts as a failure and is not retried, because a
    // second write could land between another writer's lines.
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    ::close(fd);
    return written == static_cast<ssize_t>(bytes.size());
}

std::tm local_time(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

}  // namespace brisko
