#include "support/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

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

// What a started program gets of ours: nothing beyond its three standard streams. Sockets that
// are not close-on-exec (the device service's listener among them) would otherwise stay open in
// a tool that outlives the shell, and keep its port taken. `quiet` also sends those streams to
// /dev/null.
class SpawnActions {
  public:
    explicit SpawnActions(bool quiet) {
        ::posix_spawn_file_actions_init(&actions_);
        if (quiet) {
            for (int fd = 0; fd <= 2; ++fd) {
                ::posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null",
                                                   fd == 0 ? O_RDONLY : O_WRONLY, 0);
            }
        }
        ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    const posix_spawn_file_actions_t* get() const { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

std::optional<std::filesystem::path> find_on_path(std::string_view name,
                                                  std::string_view search_path) {
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    while (true) {
        const std::size_t colon = search_path.find(':');
        const std::string_view folder = search_path.substr(0, colon);
        if (!folder.empty()) {
            const std::filesystem::path candidate = std::filesystem::path(folder) / name;
            std::error_code error;
            if (std::filesystem::is_regular_file(candidate, error) &&
                ::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        if (colon == std::string_view::npos) return std::nullopt;
        search_path.remove_prefix(colon + 1);
    }
}

std::optional<std::filesystem::path> find_program(std::string_view name) {
    const char* path = std::getenv("PATH");
    return find_on_path(name, path ? path : "");
}

std::optional<std::string> start_detached(const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments) {
    const std::string file = program.string();
    std::vector<char*> argv = argv_of(file, arguments);
    const SpawnActions actions(false);
    pid_t pid = -1;
    const int error =
        ::posix_spawn(&pid, file.c_str(), actions.get(), nullptr, argv.data(), environ);
    if (error != 0) return std::string(std::strerror(error));
    // Nobody waits for the tool; only its exit status is collected, so that no zombie is left.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return std::nullopt;
}

std::optional<int> run_quietly(const std::string& program,
                               const std::vector<std::string>& arguments) {
    std::vector<char*> argv = argv_of(program, arguments);
    const SpawnActions quiet(true);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, program.c_str(), quiet.get(), nullptr, argv.data(), environ) != 0) {
        return std::nullopt;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

}  // namespace brisko
