#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/instance_lock.h"

namespace brisko {

// Keeps a second launch from running beside the first: the second hands its working directory and
// whole argument list to the running instance and ends. The name lives in one folder (the
// session's runtime folder, see guard_folder): a socket that second launches reach, and beside it
// a lock file that the first instance holds for its whole life. Whoever holds the lock owns the
// socket, so a live instance's socket is never removed, and exactly one of several launches at
// the same moment becomes the first.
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

    // Takes the name, or hands `arguments` (the whole command line, program path first) to the
    // instance that holds it. A socket that nobody holds the lock for is left over from an
    // instance that ended abruptly, and is taken over.
    Claim claim(const std::vector<std::string>& arguments);

    // Who hears second launches' command lines, on the event-loop thread.
    void on_command_line(Handler handler) { handler_ = std::move(handler); }

    // Releases the name, so that a restarted program comes up as a first instance.
    void release();
    // Takes the name back after a restart that did not start; false when that fails (another
    // launch took it meanwhile, or the folder went).
    bool take_back();

    std::filesystem::path socket_path() const;
    std::filesystem::path lock_path() const;
    // Why the last claim ended alone; empty otherwise.
    const std::string& problem() const { return problem_; }

  private:
    enum class Take { taken, held, failed };
    Take take_name();
    bool hand_over(const std::vector<std::string>& arguments) const;
    void answer_connections();

    std::filesystem::path folder_;
    std::chrono::milliseconds patience_;
    std::optional<InstanceLock> lock_;
    std::unique_ptr<QLocalServer> server_;  // after the lock: the socket goes first
    Handler handler_;
    std::string problem_;
};

// The message of a second launch: the working directory, then every argument, each after a NUL.
QByteArray hand_over_message(const QString& working_directory,
                             const std::vector<std::string>& arguments);
// Its arguments again; nothing when the message is not one.
std::vector<std::string> arguments_of_message(const QByteArray& message);

}  // namespace brisko
