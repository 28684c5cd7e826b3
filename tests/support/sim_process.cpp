/*
 * Runs a Python simulator from sim/ as a child process through posix_spawn, with its standard
 * output on a pipe and its error output optionally in a file. The constructor only starts the
 * child. ready_value() then blocks once for the first "ready <value>" line, closes the pipe and
 * keeps the text for later calls. The destructor sends SIGTERM and reaps the child. ScaleSim
 * passes the link path first and the mode arguments after it.
 */
#include "support/sim_process.h"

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

// The simulator's first line, "ready <value>", read from the pipe within the start wait.
std::string read_ready_line(int fd) {
    std::string line;
    // The deadline is fixed once, so the whole line must arrive within kStartWaitMs however many
    // reads it takes.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartWaitMs);
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return {};
        char chunk[256];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        // A read of 0 means the simulator closed its output, usually because it exited, before it
        // wrote a whole line.
        if (got <= 0) return {};
        line.append(chunk, static_cast<std::size_t>(got));
    }
    // Whatever follows the first newline is dropped: "ready abc\nxyz" becomes "ready abc" and then
    // "abc".
    line.resize(line.find('\n'));
    constexpr std::string_view kReady = "ready ";
    return line.starts_with(kReady) ? line.substr(kReady.size()) : std::string();
}

}  // namespace

SimProcess::SimProcess(const std::string& script, const std::vector<std::string>& args,
                       const std::filesystem::path& stderr_file) {
    std::vector<std::string> command = {kPython, BRISKO_SOURCE_DIR "/sim/" + script};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into `command`, so `command` has to outlive the spawn call.
    for (auto& arg : command) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    // Both ends close on exec, so the child keeps only its dup2'd stdout and the parent's read
    // sees end of file once the child's output closes.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (!stderr_file.empty()) {
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_file.c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // posix_spawn, not posix_spawnp, so PATH is never searched and the absolute kPython is run.
    const int spawned = ::posix_spawn(&pid_, kPython, &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        // pid_ is reset so that the destructor signals nothing after a failed spawn.
        pid_ = -1;
        ::close(out[0]);
        return;
    }
    ready_pipe_ = out[0];
}

const std::string& SimProcess::ready_value() {
    if (ready_pipe_ >= 0) {
        ready_value_ = read_ready_line(ready_pipe_);
        ::close(ready_pipe_);
        ready_pipe_ = -1;
    }
    return ready_value_;
}

SimProcess::~SimProcess() {
    if (ready_pipe_ >= 0) ::close(ready_pipe_);
    // The check also keeps kill() from getting 0 or -1, which would signal a whole group of
    // processes.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

// With link "/tmp/x" and mode {"--silent"}, the command is python3 <source>/sim/scale.py /tmp/x
// --silent.
ScaleSim::ScaleSim(const std::filesystem::path& link, const std::vector<std::string>& mode)
    : SimProcess("scale.py", [&] {
          std::vector<std::string> args = {link.string()};
          args.insert(args.end(), mode.begin(), mode.end());
          return args;
      }()) {}

}  // namespace brisko::testing
