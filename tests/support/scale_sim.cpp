/*
 * Runs sim/scale.py as a child process on `link` with the given mode words, with the child's
 * standard output going into a pipe. The first call to terminal() reads the child's "ready
 * <terminal>" line from that pipe, closes the pipe and keeps the answer; later calls return the
 * kept answer. The destructor closes a pipe that was never read, sends the child SIGTERM and waits
 * for it to end.
 */
#include "support/scale_sim.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern char** environ;

namespace brisko::testing {

namespace {

// The system interpreter that ./x setup installs; a version-manager shim on PATH can take
// seconds to start.
constexpr const char* kPython = "/usr/bin/python3";
constexpr int kStartWaitMs = 30000;  // generous: python3 may start slowly on a busy machine

// The simulator's first line, "ready <terminal>", read from the pipe within the start wait.
std::string read_ready_line(int fd) {
    std::string line;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartWaitMs);
    // Each poll waits only for the time left; a timeout, end of file or read error gives "". For
    // example, "ready ab\nrest" is cut to "ready ab" and gives "ab", and the text after the
    // newline is dropped.
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return {};
        char chunk[256];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0) return {};
        line.append(chunk, static_cast<std::size_t>(got));
    }
    line.resize(line.find('\n'));
    constexpr std::string_view kReady = "ready ";
    return line.starts_with(kReady) ? line.substr(kReady.size()) : std::string();
}

}  // namespace

ScaleSim::ScaleSim(const std::filesystem::path& link, const std::vector<std::string>& mode) {
    std::vector<std::string> args = {kPython, BRISKO_SOURCE_DIR "/sim/scale.py", link.string()};
    args.insert(args.end(), mode.begin(), mode.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    // Both ends are close-on-exec; dup2 clears that flag on the child's copy, so the child keeps
    // only its standard output.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int spawned = ::posix_spawn(&pid_, kPython, &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        // -1 keeps the destructor from signalling or waiting for a process that never started.
        pid_ = -1;
        ::close(out[0]);
        return;
    }
    ready_pipe_ = out[0];
}

const std::string& ScaleSim::terminal() {
    if (ready_pipe_ >= 0) {
        terminal_ = read_ready_line(ready_pipe_);
        ::close(ready_pipe_);
        // -1 marks the line as read, so later calls do not touch the descriptor again.
        ready_pipe_ = -1;
    }
    return terminal_;
}

ScaleSim::~ScaleSim() {
    if (ready_pipe_ >= 0) ::close(ready_pipe_);
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // waitpid is retried when a signal interrupts it, so the child is always reaped before the
    // object goes.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace brisko::testing
