#include "opi/network/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include "http/unique_fd.h"
#include "opi/os_error.h"

extern char** environ;

namespace brisko {

namespace {

struct Pipe {
    UniqueFd read_end;
    UniqueFd write_end;
};

// A pipe whose two ends stay out of every program this process starts; the child's copies are
// made by dup2 at spawn time, which clears the flag on them.
Expected<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return Failure{os_error_text(errno)};
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// The child's standard input is one end of a socket pair rather than a pipe: a child that ends
// without reading everything must not kill this process with SIGPIPE, and only send() can say so.
Expected<Pipe> make_input_channel() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return Failure{os_error_text(errno)};
    }
    ::shutdown(fds[0], SHUT_WR);
    ::shutdown(fds[1], SHUT_RD);
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Spawn settings that undo what this process may have changed for itself: a blocked signal mask
// and an ignored SIGPIPE would otherwise be inherited by the child.
class SpawnSettings {
  public:
    SpawnSettings() {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attributes_);
        sigset_t none;
        sigemptyset(&none);
        ::posix_spawnattr_setsigmask(&attributes_, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSettings() {
        ::posix_spawnattr_destroy(&attributes_);
        ::posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    void connect(int fd, int child_fd) {
        ::posix_spawn_file_actions_adddup2(&actions_, fd, child_fd);
    }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

  private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// Appends what is readable now; false once the writer has closed its end (or it failed).
bool drain_once(int fd, std::string& into) {
    std::array<char, 4096> chunk;
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n > 0) {
        into.append(chunk.data(), static_cast<std::size_t>(n));
        return true;
    }
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// Sends what the socket takes now; false once everything went or the child stopped reading.
bool feed_once(int fd, std::string_view& rest) {
    const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
        rest.remove_prefix(static_cast<std::size_t>(n));
        return !rest.empty();
    }
    return errno == EINTR || errno == EAGAIN;
}

// Feeds the input and reads both outputs together until the child has closed all three: reading
// one after the other would stall a child that fills the other pipe first.
void exchange(UniqueFd input, std::string_view rest, UniqueFd output, UniqueFd errors,
              ChildOutcome& outcome) {
    if (rest.empty()) input.reset();
    while (input || output || errors) {
        std::array<pollfd, 3> entries{pollfd{static_cast<int>(input.get()), POLLOUT, 0},
                                      pollfd{static_cast<int>(output.get()), POLLIN, 0},
                                      pollfd{static_cast<int>(errors.get()), POLLIN, 0}};
        if (::poll(entries.data(), entries.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (entries[0].revents != 0 && !feed_once(input.get(), rest)) input.reset();
        if (entries[1].revents != 0 && !drain_once(output.get(), outcome.standard_output)) {
            output.reset();
        }
        if (entries[2].revents != 0 && !drain_once(errors.get(), outcome.error_output)) {
            errors.reset();
        }
    }
}

// This process's environment with `changes` laid over it, entry by entry.
std::vector<std::string> child_environment(const std::vector<std::string>& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        const auto name = text.substr(0, equals + 1);
        const bool replaced =
            std::any_of(changes.begin(), changes.end(),
                        [&](const std::string& c) { return c.starts_with(name); });
        if (!replaced) entries.emplace_back(text);
    }
    entries.insert(entries.end(), changes.begin(), changes.end());
    return entries;
}

// The char* array that exec wants, pointing into `texts`.
std::vector<char*> null_terminated(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

Expected<ChildOutcome> run_child(const std::vector<std::string>& arguments, std::string_view input,
                                 const std::vector<std::string>& environment) {
    if (arguments.empty()) return Failure{os_error_text(EINVAL)};
    auto in = make_input_channel();
    if (!in) return Failure{in.error()};
    auto out = make_pipe();
    if (!out) return Failure{out.error()};
    auto err = make_pipe();
    if (!err) return Failure{err.error()};

    SpawnSettings settings;
    settings.connect(in->read_end.get(), STDIN_FILENO);
    settings.connect(out->write_end.get(), STDOUT_FILENO);
    settings.connect(err->write_end.get(), STDERR_FILENO);

    std::vector<std::string> argument_texts = arguments;
    std::vector<std::string> environment_texts = child_environment(environment);
    const auto argv = null_terminated(argument_texts);
    const auto envp = null_terminated(environment_texts);

    pid_t pid = 0;
    const int spawn_error = ::posix_spawnp(&pid, argv[0], settings.actions(), settings.attributes(),
                                           argv.data(), envp.data());
    if (spawn_error != 0) return Failure{os_error_text(spawn_error)};

    // Only the child may hold these ends now, or the outputs would never reach their end.
    in->read_end.reset();
    out->write_end.reset();
    err->write_end.reset();

    ChildOutcome outcome;
    exchange(std::move(in->write_end), input, std::move(out->read_end), std::move(err->read_end),
             outcome);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return Failure{os_error_text(errno)};
    }
    if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    } else {
        outcome.exit_code = WEXITSTATUS(status);
    }
    return outcome;
}

std::optional<std::filesystem::path> find_program(
    std::string_view name, const std::vector<std::filesystem::path>& extra_dirs) {
    std::vector<std::filesystem::path> dirs;
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const auto entry = rest.substr(0, colon);
        // An empty entry would mean the working folder: never a place to take programs from.
        if (!entry.empty()) dirs.emplace_back(entry);
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
    dirs.insert(dirs.end(), extra_dirs.begin(), extra_dirs.end());
    for (const auto& dir : dirs) {
        auto candidate = dir / name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace brisko
