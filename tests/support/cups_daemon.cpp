/*
 * Starts a private cupsd for one test, drives it through the lpadmin and cupsreject tools, and
 * provides a loopback listener that plays the printer. The constructor makes a folder under /tmp
 * and writes cupsd.conf and cups-files.conf so that every path points into it. It then spawns
 * cupsd in the foreground and polls its domain socket until it answers, recording the first
 * problem in failure_ instead of throwing. The queue helpers pass the socket path with -h and
 * remember each added queue, so the destructor can resume the daemon, delete those queues,
 * terminate and reap it, and remove the folder. CaptureSocket binds a loopback port that a raw
 * queue's device URI points at, and next_job reads one connection to its end.
 */
#include "support/cups_daemon.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "common/file_io.h"

// The process environment, handed to every spawned child so that it inherits the test's variables.
extern char** environ;

namespace brisko::testing {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The parent of each daemon's folder; mkdtemp gives each instance a unique subfolder in it.
constexpr std::string_view kSharedTemporaryFolder = "/tmp";

struct CommandResult {
    int status = -1;     // the exit code, -1 when it did not run or did not exit normally
    std::string output;  // stdout and stderr together
};

// Runs the program with the arguments, no shell in between, and waits for it.
CommandResult run(const std::vector<std::string>& argv) {
    // Both pipe ends close on exec, so the child holds the write end only through its copies on
    // descriptors 1 and 2. The parent closes its own write end after spawning, so read() sees end
    // of file once the child closes those copies.
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    std::vector<char*> args;
    // The const_cast only satisfies posix_spawnp's signature. The pointers refer into argv, which
    // outlives the call, and the trailing nullptr ends the list.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp searches PATH for args[0], so lpadmin and cupsreject are found by name. It
    // returns an error number rather than setting errno.
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);

    CommandResult result;
    char buffer[4096];
    ssize_t n = 0;
    // The output is read before waiting, because a child that writes more than the pipe holds
    // would otherwise block while the parent waits. After a failed spawn the write end is already
    // closed, so this loop ends at once.
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    // A failed spawn keeps status at -1, so checked() turns it into "exit -1: cannot start
    // lpadmin".
    if (spawned != 0) {
        result.output = "cannot start " + argv[0];
        return result;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal leaves status at -1.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

// Converts a result to the convention the public methods return: empty for exit code 0, otherwise
// for example "exit 1: " followed by the command's output.
std::string checked(const CommandResult& result) {
    return result.status == 0 ? std::string()
                              : "exit " + std::to_string(result.status) + ": " + result.output;
}

// True once something accepts on the Unix socket path; the constructor polls this to learn that
// cupsd listens. The path is cut to fit sun_path, and the zeroed struct keeps the last byte as the
// terminator.
bool socket_answers(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    text.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Waits for the child to end, at most `limit`; true when it did.
bool reaped(pid_t pid, milliseconds limit) {
    // Polls with WNOHANG every 10 ms instead of blocking, so the destructor can escalate to
    // SIGKILL after the limit. The do loop checks at least once, even for a zero limit.
    const auto deadline = Clock::now() + limit;
    do {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(milliseconds(10));
    } while (Clock::now() < deadline);
    return false;
}

// Listen names only the socket path. LimitRequestBody is added only for a positive request_limit;
// for example, 1024 appends "LimitRequestBody 1024".
std::string cupsd_conf(const std::filesystem::path& socket, std::size_t request_limit) {
    // Everything is allowed: only this test's processes can reach the socket.
    std::string conf = "Listen " + socket.string() +
                       "\n"
                       "LogLevel debug\n"
                       "MaxLogSize 0\n"
                       "Browsing No\n"
                       "WebInterface No\n"
                       "DefaultAuthType None\n"
                       "ErrorPolicy abort-job\n"
                       "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                       "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n"
                       "  </Limit>\n</Policy>\n";
    if (request_limit > 0) conf += "LimitRequestBody " + std::to_string(request_limit) + "\n";
    return conf;
}

// Each line maps a directive to a path under dir; for example, line("CacheDir", "cache") gives
// "CacheDir <dir>/cache". The constructor creates these folders beforehand.
std::string cups_files_conf(const std::filesystem::path& dir) {
    const auto line = [&](std::string_view key, std::string_view sub) {
        return std::string(key) + " " + (dir / sub).string() + "\n";
    };
    // Every file the scheduler writes stays in its folder: without these lines it would write
    // the machine's printcap, keys and temporary files, and take its temporary folder from
    // TMPDIR. cupsd runs as root here; the backends and filters it starts run as lp.
    return line("ServerRoot", "root") + line("RequestRoot", "spool") +
           line("TempDir", "spool/tmp") + line("CacheDir", "cache") + line("StateDir", "state") +
           line("ServerKeychain", "ssl") + line("Printcap", "printcap") +
           line("ErrorLog", "log/error_log") + line("AccessLog", "log/access_log") +
           line("PageLog", "log/page_log") + "SystemGroup root\nUser lp\nGroup lp\n";
}

// The deleter for the unique_ptr in jobs(), so that the connection is closed on every return path.
struct HttpCloser {
    void operator()(http_t* http) const { httpClose(http); }
};

}  // namespace

// Each failing step sets failure_ and returns, and the object is later destroyed normally. The
// destructor removes dir_ whenever it is set, and stops the daemon only when pid_ is positive.
CupsDaemon::CupsDaemon(Options options) {
    // Not below TMPDIR: that folder may be private to the user (pam_tmpdir gives 0700), and lp
    // must reach the spool. A folder of its own in the machine's shared /tmp, 0755.
    std::string pattern = std::string(kSharedTemporaryFolder) + "/brisko-cups-XXXXXX";
    // mkdtemp replaces the six X's in place in the string's buffer, so pattern holds the created
    // path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        failure_ = "cannot make a temporary folder";
        return;
    }
    dir_ = pattern;
    socket_ = dir_ / "cups.sock";
    // The backends run as lp and must reach the spool below this folder.
    std::filesystem::permissions(dir_, std::filesystem::perms(0755));
    // cupsd wants its temporary folder to exist, and gives it its modes itself.
    for (const char* sub : {"root", "spool", "spool/tmp", "cache", "state", "log"}) {
        // create_directory makes one level at a time, so "spool" must come before "spool/tmp".
        // Without an error_code argument it throws on failure.
        std::filesystem::create_directory(dir_ / sub);
    }
    const auto cupsd_path = dir_ / "cupsd.conf";
    const auto files_path = dir_ / "cups-files.conf";
    const auto mode = std::filesystem::perms(0644);
    // Either write failing ends construction with failure_ set, and the second write is skipped
    // when the first one fails.
    if (replace_file(cupsd_path, cupsd_conf(socket_, options.request_limit), mode) ||
        replace_file(files_path, cups_files_conf(dir_), mode)) {
        failure_ = "cannot write the configuration";
        return;
    }

    // cupsd's stdout and stderr both go to cupsd.out, truncated at start, so the failure message
    // can quote them.
    const std::string out = (dir_ / "cupsd.out").string();
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const std::string c_file = cupsd_path.string();
    const std::string s_file = files_path.string();
    // -f keeps cupsd in the foreground, so pid_ is the scheduler itself and can be signalled and
    // reaped. -c and -s name the two files just written.
    const char* argv[] = {"/usr/sbin/cupsd", "-f",   "-c", c_file.c_str(), "-s",
                          s_file.c_str(),    nullptr};
    const int spawned =
        ::posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        // Reset so that the destructor signals nothing.
        pid_ = -1;
        failure_ = "cannot start /usr/sbin/cupsd (package cups-daemon)";
        return;
    }

    // Allows up to 10 s for the socket to accept, checking every 10 ms. If cupsd exits first or
    // time runs out, failure_ carries cupsd.out and the error log.
    const auto deadline = Clock::now() + milliseconds(10000);
    while (!socket_answers(socket_)) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_ || Clock::now() > deadline) {
            failure_ = "cupsd did not answer on " + socket_.string() + ": " +
                       read_file(out).value_or("") + error_log();
            return;
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    // This check runs after the daemon is up, so failure_ can be set while the daemon runs; the
    // destructor still stops it because pid_ is positive.
    if (::access("/usr/lib/cups/backend/socket", X_OK) != 0) {
        failure_ = "no socket backend: /usr/lib/cups/backend/socket comes with the package cups";
    }
}

CupsDaemon::~CupsDaemon() {
    if (pid_ > 0) {
        // Resumed first: a SIGSTOPped cupsd would not answer lpadmin -x, and it acts on SIGTERM
        // only once it continues.
        resume();
        // Deletes each queue added through this object and ignores errors.
        for (const auto& queue : queues_) run({"lpadmin", "-h", server(), "-x", queue});
        ::kill(pid_, SIGTERM);
        // Allows 5 s for a graceful exit, then sends SIGKILL and waits without a limit so that no
        // zombie remains.
        if (!reaped(pid_, milliseconds(5000))) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    if (!dir_.empty()) {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing.
        std::filesystem::remove_all(dir_, ignored);
    }
}

std::string CupsDaemon::add_raw_queue(std::string_view name, std::uint16_t port) {
    const std::string queue(name);
    const std::string device = "socket://127.0.0.1:" + std::to_string(port);
    std::string error = checked(run({"lpadmin", "-h", server(), "-p", queue, "-v", device, "-E"}));
    if (error.empty()) queues_.push_back(queue);
    return error;
}

std::string CupsDaemon::add_model_queue(std::string_view name, std::string_view model) {
    const std::string queue(name);
    std::string error = checked(run({"lpadmin", "-h", server(), "-p", queue, "-v",
                                     "socket://127.0.0.1:9", "-m", std::string(model), "-E"}));
    // Recorded only on success, so the destructor deletes only queues that were created.
    if (error.empty()) queues_.push_back(queue);
    return error;
}

std::string CupsDaemon::set_server_default(std::string_view name) {
    return checked(run({"lpadmin", "-h", server(), "-d", std::string(name)}));
}

void CupsDaemon::pause() {
    // Returns at once when no daemon runs or the signal fails. SIGSTOP takes effect
    // asynchronously, so the loop below polls /proc every 1 ms for up to 5 s.
    if (pid_ <= 0 || ::kill(pid_, SIGSTOP) != 0) return;
    // Only once it has stopped does it answer nothing: its state in /proc says "T" then.
    const std::filesystem::path stat = "/proc/" + std::to_string(pid_) + "/stat";
    const auto deadline = Clock::now() + milliseconds(5000);
    while (Clock::now() < deadline) {
        const std::string text = read_file(stat).value_or("");
        // The state field follows the command name in parentheses, so the search runs from the
        // end. For example, in "123 (cupsd) T 1" end is 10 and the state at 12 is "T". A text
        // without ") ", such as an unreadable file, ends the wait.
        const std::size_t end = text.rfind(") ");
        if (end == std::string::npos || text.compare(end + 2, 1, "T") == 0) return;
        std::this_thread::sleep_for(milliseconds(1));
    }
}

void CupsDaemon::resume() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
}

std::string CupsDaemon::reject_jobs(std::string_view name) {
    return checked(run({"cupsreject", "-h", server(), std::string(name)}));
}

std::vector<CupsDaemon::Job> CupsDaemon::jobs(std::string_view queue) const {
    std::vector<Job> found;
    // Connects to the socket path without encryption and with a 5 s timeout. A daemon that cannot
    // be reached yields an empty list.
    const std::unique_ptr<http_t, HttpCloser> http(httpConnect2(
        server().c_str(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr));
    if (!http) return found;
    cups_job_t* list = nullptr;
    const std::string name(queue);
    // CUPS_WHICHJOBS_ALL with myjobs 0 asks for jobs in every state, completed and cancelled ones
    // included.
    const int count = cupsGetJobs2(http.get(), &list, name.c_str(), 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < count; ++i) {
        // A null title or format from CUPS becomes an empty string.
        found.push_back({list[i].id, list[i].title ? list[i].title : "",
                         list[i].format ? list[i].format : "", list[i].state});
    }
    // Frees the array that cupsGetJobs2 allocated, entry strings included.
    cupsFreeJobs(count, list);
    return found;
}

std::string CupsDaemon::error_log() const {
    // value_or turns an unreadable or missing log into an empty string.
    return read_file(dir_ / "log/error_log").value_or("");
}

CaptureSocket::CaptureSocket() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(fd_, 16) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port_ = ntohs(address.sin_port);
    }
}

CaptureSocket::~CaptureSocket() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> CaptureSocket::next_job(milliseconds limit) {
    // One deadline covers the accept and every read, so the whole job must arrive within limit.
    // wait_readable returns false once no time is left, and then does not poll at all.
    const auto deadline = Clock::now() + limit;
    const auto wait_readable = [&](int fd) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        pollfd pfd{fd, POLLIN, 0};
        return left.count() > 0 && ::poll(&pfd, 1, static_cast<int>(left.count())) == 1;
    };
    if (!wait_readable(fd_)) return std::nullopt;
    const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        // A connection still open at the deadline is dropped, so a partial job yields nothing
        // rather than truncated bytes.
        if (!wait_readable(connection)) {
            ::close(connection);
            return std::nullopt;
        }
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        // recv returns 0 when the backend closes its end, which marks the job as complete. An
        // error also ends the read and keeps the bytes so far.
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(connection);
    return bytes;
}

}  // namespace brisko::testing
