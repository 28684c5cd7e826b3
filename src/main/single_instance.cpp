#include "main/single_instance.h"

#include <QDataStream>
#include <QDir>
#include <QLocalSocket>
#include <thread>

#include "common/utf8.h"

namespace brisko {

namespace {

// A first instance that holds the lock listens a moment later; a second launch looks again
// this often until then.
constexpr std::chrono::milliseconds kRetry(20);
constexpr int kConnectMs = 1000;

QString name_of(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

}  // namespace

QByteArray hand_over_message(const QString& working_directory,
                             const std::vector<std::string>& arguments) {
    QByteArray message = working_directory.toUtf8();
    for (const std::string& argument : arguments) {
        message.append('\0');
        message.append(QByteArray::fromStdString(lossy_utf8(argument)));
    }
    return message;
}

std::vector<std::string> arguments_of_message(const QByteArray& message) {
    const QList<QByteArray> pieces = message.split('\0');
    std::vector<std::string> arguments;
    for (qsizetype i = 1; i < pieces.size(); ++i) arguments.push_back(pieces[i].toStdString());
    return arguments;
}

SingleInstance::SingleInstance(std::filesystem::path folder, std::chrono::milliseconds patience)
    : folder_(std::move(folder)), patience_(patience) {}

std::filesystem::path SingleInstance::socket_path() const {
    return folder_ / BRISKO_APP_IDENTIFIER "-sim";
}

std::filesystem::path SingleInstance::lock_path() const {
    return folder_ / BRISKO_APP_IDENTIFIER "-sim.lock";
}

SingleInstance::Claim SingleInstance::claim(const std::vector<std::string>& arguments) {
    problem_.clear();
    if (folder_.empty()) {
        problem_ = "geen map voor de instantiebewaking";
        return Claim::alone;
    }
    const auto deadline = std::chrono::steady_clock::now() + patience_;
    for (;;) {
        switch (take_name()) {
            case Take::taken:
                return Claim::first;
            case Take::failed:
                return Claim::alone;
            case Take::held:
                break;
        }
        if (hand_over(arguments)) return Claim::handed_over;
        if (std::chrono::steady_clock::now() >= deadline) {
            problem_ = "de draaiende instantie luistert niet op " + socket_path().string();
            return Claim::alone;
        }
        std::this_thread::sleep_for(kRetry);
    }
}

SingleInstance::Take SingleInstance::take_name() {
    auto lock = InstanceLock::try_take(lock_path());
    if (!lock) {
        problem_ = lock.error();
        return Take::failed;
    }
    if (!*lock) return Take::held;
    // With the lock in hand no live instance answers on the socket: a file there is left over.
    const QString name = name_of(socket_path());
    QLocalServer::removeServer(name);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        problem_ = socket_path().string() + ": " + server->errorString().toStdString();
        return Take::failed;  // the lock goes with this scope
    }
    lock_ = std::move(*lock);
    server_ = std::move(server);
    answer_connections();
    return Take::taken;
}

bool SingleInstance::hand_over(const std::vector<std::string>& arguments) const {
    QLocalSocket socket;
    socket.connectToServer(name_of(socket_path()));
    if (!socket.waitForConnected(kConnectMs)) return false;
    const QByteArray message = hand_over_message(QDir::currentPath(), arguments);
    QDataStream out(&socket);
    out << message;
    const int wait_ms = static_cast<int>(patience_.count());
    socket.waitForBytesWritten(wait_ms);
    // The running instance answers once it has the command line; silence is not reported.
    socket.waitForReadyRead(wait_ms);
    return true;
}

void SingleInstance::answer_connections() {
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                QDataStream in(socket);
                in.startTransaction();
                QByteArray message;
                in >> message;
                if (!in.commitTransaction()) return;  // wait for the rest
                socket->write("ok");
                socket->flush();
                if (handler_) handler_(arguments_of_message(message));
            });
        }
    });
}

void SingleInstance::release() {
    // The socket goes before the lock, so that whoever takes the lock next finds no socket.
    server_.reset();
    lock_.reset();
}

bool SingleInstance::take_back() {
    if (server_) return true;
    if (folder_.empty()) return false;
    return take_name() == Take::taken;
}

}  // namespace brisko
