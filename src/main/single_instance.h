#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/unique_fd.h"
#include "main/hand_over_message.h"
#include "main/instance_lock.h"

namespace brisko {

// Keeps a second launch from running beside the first: the second hands its working directory and
// whole argument list to the running instance and ends. The name lives in one folder (the
// session's runtime folder, see guard_folder): a socket that second launches reach, and beside it
// a lock file that the first instance holds for its whole life. Whoever holds the lock owns the
// socket, so a live instance's socket is never removed, and exactly one of several launches at
// the same moment becomes the first.
//
// The claim needs no application object (a launch without a display still hands over); the
// answering does, and begins with on_command_line.
class SingleInstance {
  public:
    using Handler = std::function<void(const std::vector<std::string>& arguments)>;

    enum class Claim {
        first,        // this process holds the name
        handed_over,  // a running instance took the command line: end with code 0
        alone,        // no guard could be had: go on as an ordinary instance beside any other
    };

    // The guard in `folder`; an empty path gives no guard. A second launch waits at most
    // `patience` for the first instance to listen and again for its answer.
    explicit SingleInstance(std::filesystem::path folder,
                            std::chrono::milliseconds patience = std::chrono::seconds(10));
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

    // Takes the name, or hands `arguments` (the whole command line, program path first) to the
    // instance that holds it. Whatever is at the name while nobody holds the lock is left over
    // (from an instance that ended abruptly, or put there by mistake), and is cleared.
    Claim claim(const std::vector<std::string>& arguments);

    // Who hears second launches' command lines, on the event-loop thread; from now on they are
    // answered. Needs the application object.
    void on_command_line(Handler handler);

    // Releases the name, so that a restarted program comes up as a first instance.
    void release();
    // Takes the name back after a restart that did not start; false when that fails (another
    // launch took it meanwhile, or the folder went).
    bool take_back();

    std::filesystem::path socket_path() const;
    std::filesystem::path lock_path() const;
    // Why the last claim ended alone, or why its command line could not be handed over; empty
    // otherwise.
    const std::string& problem() const { return problem_; }

  private:
    enum class Take { taken, held, failed };
    Take take_name();
    void answer();
    void take_connection(QLocalSocket* socket);
    void read_command_line(QLocalSocket* socket);

    std::filesystem::path folder_;
    std::chrono::milliseconds patience_;
    std::optional<InstanceLock> lock_;
    UniqueFd listener_;                     // until the server takes it over
    std::unique_ptr<QLocalServer> server_;  // after the lock: the socket goes first
    std::deque<QPointer<QLocalSocket>> connections_;
    Handler handler_;
    std::string problem_;
};

}  // namespace brisko
