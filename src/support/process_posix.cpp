#include "support/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "common/program_search.h"
#include "common/spawn_settings_posix.h"

extern char** environ;

namespace brisko {

namespace {

// argv for posix_spawn: the strings stay owned by the caller's vector.
std::vector<char*> argv_of(const std::string& first, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(first.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// The child's wait status once it has ended; nothing when it still runs at the limit (or can no
// longer be waited for). It is asked every few milliseconds: a quick program costs no more.
std::optional<int> wait_at_most(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) return status;
        if (ended < 0 && errno != EINTR) return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

std::optional<std::string> start_detached(const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments) {
    const std::string file = program.string();
    std::vector<char*> argv = argv_of(file, arguments);
    // Nothing of ours beyond the output streams: sockets that are not close-on-exec (the
    // device service's listener among them) would stay open in a tool that outlives the shell,
    // and the terminal we may have been started from is no input of its.
    const SpawnSettings settings;
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, file.c_str(), settings.actions(), settings.attributes(),
                                    argv.data(), environ);
    if (error != 0) return std::string(std::strerror(error));
    // Nobody waits for the tool; only its exit status is collected, so that no zombie is left.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return std::nullopt;
}

std::optional<int> run_quietly(const std::string& program,
                               const std::vector<std::string>& arguments,
                               std::chrono::milliseconds limit) {
    const std::optional<std::filesystem::path> file = program_to_start(program);
    if (!file) return std::nullopt;
    std::vector<char*> argv = argv_of(program, arguments);
    const SpawnSettings quiet({kDiscardStream, kDiscardStream, kDiscardStream});
    pid_t pid = -1;
    if (::posix_spawn(&pid, file->c_str(), quiet.actions(), quiet.attributes(), argv.data(),
                      environ) != 0) {
        return std::nullopt;
    }
    const std::optional<int> status = wait_at_most(pid, limit);
    if (!status) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return std::nullopt;
    }
    if (!WIFEXITED(*status)) return std::nullopt;
    return WEXITSTATUS(*status);
}

}  // namespace brisko
