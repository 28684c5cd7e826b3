#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/cups_daemon.h"

namespace brisko::testing {

// A proxy in front of a private scheduler's socket that stops the scheduler (CupsDaemon::pause)
// the moment `marker` is on its way to it, before it hands those bytes on: the scheduler has
// answered everything before them, and gets the rest while it stands still. Everything else
// passes unchanged, both ways, on as many connections as the clients open.
class StoppingProxy {
  public:
    StoppingProxy(CupsDaemon& daemon, std::string marker);
    ~StoppingProxy();
    StoppingProxy(const StoppingProxy&) = delete;
    StoppingProxy& operator=(const StoppingProxy&) = delete;

    // "" once the proxy listens; else what went wrong.
    const std::string& failure() const { return failure_; }
    // The socket path: the value for CUPS_SERVER.
    std::string server() const { return socket_.string(); }
    // The marker has passed and the scheduler was stopped for it.
    bool stopped() const { return stopped_; }

  private:
    void accept_all();
    void pass_on(int client);
    // Hands `data` to `fd`; false when the proxy ends or the peer has gone.
    bool hand_on(int fd, const char* data, std::size_t size);

    CupsDaemon& daemon_;
    std::string marker_;
    std::filesystem::path socket_;
    std::string failure_;
    int listener_ = -1;
    int end_ = -1;  // an eventfd that tells every thread to end
    std::atomic<bool> stopped_{false};
    std::mutex threads_mutex_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace brisko::testing
