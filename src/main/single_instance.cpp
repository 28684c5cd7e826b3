#include "main/single_instance.h"

#include <unistd.h>

#include <QDir>
#include <QTimer>
#include <thread>

#include "main/instance_socket.h"

namespace brisko {

namespace {

// A first instance that holds the lock listens a moment later; a second launch looks again
// this often until then.
constexpr std::chrono::milliseconds kRetry(20);
// A second launch sends its command line at once: a connection that has not within this time
// is dropped, whatever it sent so far.
constexpr std::chrono::seconds kMessageTime(5);
// Second launches come one at a time; more connections than this at once are not theirs, and
// the oldest goes.
constexpr std::size_t kMostConnections = 16;

}  // namespace

SingleInstance::SingleInstance(std::filesystem::path folder, std::chrono::milliseconds patience)
    : folder_(std::move(folder)), patience_(patience) {}

SingleInstance::~SingleInstance() {
    release();
}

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
    const std::optional<QByteArray> framed =
        framed_hand_over(hand_over_message(QDir::currentPath(), arguments));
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
        if (!framed) {
            // Not sent at all: a running instance drops a message this long unread.
            problem_ = "de opdrachtregel is te lang om door te geven";
            return Claim::handed_over;
        }
        // The running instance answers once it has the command line; silence is not reported.
        if (deliver(socket_path(), framed->toStdString(), patience_) != Delivery::refused) {
            return Claim::handed_over;
        }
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
    // With the lock in hand no live instance answers on the socket: what is there is left over.
    auto listener = listen_at(socket_path());
    if (!listener) {
        problem_ = listener.error();
        return Take::failed;  // the lock goes with this scope
    }
    lock_ = std::move(*lock);
    listener_ = std::move(*listener);
    if (handler_) answer();
    return Take::taken;
}

void SingleInstance::on_command_line(Handler handler) {
    handler_ = std::move(handler);
    if (listener_) answer();
}

void SingleInstance::answer() {
    auto server = std::make_unique<QLocalServer>();
    if (!server->listen(static_cast<qintptr>(listener_.get()))) {
        problem_ = socket_path().string() + ": " + server->errorString().toStdString();
        release();  // nobody would answer: later launches run on their own
        return;
    }
    listener_.release();  // the server's now
    server_ = std::move(server);
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) take_connection(socket);
    });
}

void SingleInstance::take_connection(QLocalSocket* socket) {
    std::erase_if(connections_, [](const QPointer<QLocalSocket>& kept) { return kept.isNull(); });
    if (connections_.size() >= kMostConnections) {
        connections_.front()->abort();
        connections_.pop_front();
    }
    connections_.emplace_back(socket);
    // No more is buffered than the longest message takes.
    socket->setReadBufferSize(kHandOverHeader + kLongestHandOver);
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::readyRead, socket,
                     [this, socket] { read_command_line(socket); });
    QTimer::singleShot(kMessageTime, socket, [socket] { socket->abort(); });
}

void SingleInstance::read_command_line(QLocalSocket* socket) {
    if (socket->bytesAvailable() < kHandOverHeader) return;
    const std::optional<quint32> length = announced_length(socket->peek(kHandOverHeader));
    if (!length) {
        socket->abort();  // no command line: dropped unread
        return;
    }
    if (socket->bytesAvailable() < kHandOverHeader + static_cast<qint64>(*length)) return;
    socket->skip(kHandOverHeader);
    const QByteArray message = socket->read(*length);
    // One message per connection: whatever follows is not read.
    QObject::disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
    socket->write("ok");
    socket->flush();
    // Last: the handler may open windows and boxes, and the connection may be gone after it.
    if (handler_) handler_(arguments_of_message(message));
}

void SingleInstance::release() {
    // The socket goes before the lock, so that whoever takes the lock next finds no socket.
    const bool held = server_ || listener_;
    server_.reset();
    listener_.reset();
    if (held) ::unlink(socket_path().c_str());
    lock_.reset();
}

bool SingleInstance::take_back() {
    if (server_ || listener_) return true;
    if (folder_.empty()) return false;
    return take_name() == Take::taken;
}

}  // namespace brisko
