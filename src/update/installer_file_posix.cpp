// Writing and starting the installer on POSIX systems.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "support/process.h"
#include "update/installer_file.h"

namespace brisko {

namespace {

std::string system_error(int code) {
    return std::strerror(code);
}

// Closes the descriptor and removes the half-written file unless it was kept.
class NewFile {
  public:
    NewFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~NewFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!kept_) ::unlink(path_.c_str());
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    // Closes it; the system's error code, or 0.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }
    void keep() { kept_ = true; }

  private:
    int fd_;
    std::string path_;
    bool kept_ = false;
};

int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

}  // namespace

std::filesystem::path temporary_folder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? std::filesystem::path(folder) : "/tmp";
}

Expected<std::filesystem::path> save_installer(const std::filesystem::path& folder,
                                               const std::string& name, std::string_view bytes) {
    const std::filesystem::path target = folder / name;
    // mkstemp opens with O_EXCL: a name that exists, link or file, is never used.
    std::string pattern = (folder / ("." + name + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return Failure{system_error(errno)};
    NewFile file(fd, pattern);
    if (::fchmod(file.fd(), S_IRWXU) != 0) return Failure{system_error(errno)};
    if (const int error = write_all(file.fd(), bytes); error != 0) {
        return Failure{system_error(error)};
    }
    if (const int error = file.close(); error != 0) return Failure{system_error(error)};
    // rename replaces a link by our file instead of writing through it; where the folder's sticky
    // bit protects another account's file, it fails and that file stays as it was.
    if (::rename(file.path().c_str(), target.c_str()) != 0) return Failure{system_error(errno)};
    file.keep();
    return target;
}

Expected<bool> start_installer(const std::filesystem::path& program) {
    // The program is this path, never one found on PATH; it outlives the shell, so it takes
    // nothing of ours along beyond the standard streams.
    if (const auto error = start_detached(program, {"/S", "/RUN"})) return Failure{*error};
    return true;
}

}  // namespace brisko
