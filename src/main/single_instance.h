#pragma once

#include <QLocalServer>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brisko {

// Keeps a second launch from running beside the first: the second hands its working directory and
// whole argument list to the running instance and ends.
class SingleInstance {
  public:
    using Handler = std::function<void(const std::vector<std::string>& arguments)>;

    // The guard's name for this application.
    static QString server_name();

    // True when a running instance took the command line; the caller then ends with code 0. When
    // the name is held but nobody answers, this process goes on as an ordinary instance.
    static bool hand_over(const std::vector<std::string>& arguments);

    // Becomes the instance that second launches reach; `handler` runs on the event-loop thread.
    void listen(Handler handler);

    // Releases the name, so that a restarted program comes up as a first instance again.
    void release();

  private:
    std::unique_ptr<QLocalServer> server_;
    Handler handler_;
};

// The message of a second launch: the working directory, then every argument, each after a NUL.
QByteArray hand_over_message(const QString& working_directory,
                             const std::vector<std::string>& arguments);
// Its arguments again; nothing when the message is not one.
std::vector<std::string> arguments_of_message(const QByteArray& message);

}  // namespace brisko
