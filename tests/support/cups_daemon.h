#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisko::testing {

// A private CUPS scheduler for one test: configuration, spool, temporary files, printcap, state
// and logs in a folder of its own under /tmp, reachable only through the domain socket server(),
// so it never meets the system's cupsd nor writes its files. Runs as root with User/Group lp for
// the backends. On destruction its queues are deleted, the daemon stopped and the folder removed.
class CupsDaemon {
  public:
    struct Options {
        std::size_t request_limit = 0;  // cupsd's LimitRequestBody; 0 leaves it unlimited
    };

    explicit CupsDaemon(Options options);
    CupsDaemon() : CupsDaemon(Options{}) {}
    ~CupsDaemon();
    CupsDaemon(const CupsDaemon&) = delete;
    CupsDaemon& operator=(const CupsDaemon&) = delete;

    // "" once the daemon answers; else what went wrong, with the daemon's own output.
    const std::string& failure() const { return failure_; }
    // The socket path: the value for CUPS_SERVER.
    std::string server() const { return socket_.string(); }
    // The folder that holds everything the scheduler writes.
    const std::filesystem::path& folder() const { return dir_; }

    // A raw queue (no model) whose device is socket://127.0.0.1:port, enabled and accepting:
    // "" on success, else the command's output.
    std::string add_raw_queue(std::string_view name, std::uint16_t port);
    // A queue with a printer model (lpadmin -m, e.g. "drv:///sample.drv/generic.ppd"), so that
    // it describes its paper; its device is never reached. "" on success, else the output.
    std::string add_model_queue(std::string_view name, std::string_view model);
    // Makes the queue refuse new jobs (cupsreject): "" on success, else the command's output.
    std::string reject_jobs(std::string_view name);
    // Makes `name` the server's default destination (lpadmin -d): "" on success, else the output.
    std::string set_server_default(std::string_view name);

    // Stops the scheduler (SIGSTOP) so that it accepts connections but answers nothing, and
    // returns once it has stopped; lets it go on again (SIGCONT). The destructor lets it go on
    // before it ends it.
    void pause();
    void resume();

    struct Job {
        int id = 0;
        std::string title;
        std::string format;
        int state = 0;  // an ipp_jstate_t
    };
    // Every job the queue has had, completed and cancelled ones included.
    std::vector<Job> jobs(std::string_view queue) const;

    std::string error_log() const;

  private:
    std::string lpadmin(const std::vector<std::string>& arguments);

    std::filesystem::path dir_;
    std::filesystem::path socket_;
    std::vector<std::string> queues_;
    pid_t pid_ = -1;
    std::string failure_;
};

// A loopback TCP listener standing in for a printer: the socket backend connects, sends the job
// and closes.
class CaptureSocket {
  public:
    CaptureSocket();
    ~CaptureSocket();
    CaptureSocket(const CaptureSocket&) = delete;
    CaptureSocket& operator=(const CaptureSocket&) = delete;

    std::uint16_t port() const { return port_; }

    // The bytes of the next connection, read until the peer closes it; nothing when no connection
    // came, or it did not end, within `limit`.
    std::optional<std::string> next_job(
        std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace brisko::testing
