#include "opi/network/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "common/program_search.h"
#include "common/spawn_settings_posix.h"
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

    const SpawnSettings settings({static_cast<int>(in->read_end.get()),
                                  static_cast<int>(out->write_end.get()),
                                  static_cast<int>(err->write_end.get())});

    std::vector<std::string> argument_texts = arguments;
    std::vector<std::string> environment_texts = child_environment(environment);
    const auto argv = null_terminated(argument_texts);
    const auto envp = null_terminated(environment_texts);

    const auto program = program_to_start(arguments[0]);
    if (!program) return Failure{os_error_text(ENOENT)};
    pid_t pid = 0;
    const int spawn_error = ::posix_spawn(&pid, program->c_str(), settings.actions(),
                                          settings.attributes(), argv.data(), envp.data());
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

}  // namespace brisko
