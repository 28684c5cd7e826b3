#include "main/single_instance.h"

#include <QDataStream>
#include <QDir>
#include <QLocalSocket>

#include "common/utf8.h"

namespace brisko {

namespace {

constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 10'000;

}  // namespace

QString SingleInstance::server_name() {
    return QStringLiteral(BRISKO_APP_IDENTIFIER "-sim");
}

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

bool SingleInstance::hand_over(const std::vector<std::string>& arguments) {
    QLocalSocket socket;
    socket.connectToServer(server_name());
    if (!socket.waitForConnected(kConnectMs)) return false;
    const QByteArray message = hand_over_message(QDir::currentPath(), arguments);
    QDataStream out(&socket);
    out << message;
    socket.waitForBytesWritten(kAnswerMs);
    // The running instance answers once it has the command line; silence is not reported.
    socket.waitForReadyRead(kAnswerMs);
    return true;
}

void SingleInstance::listen(Handler handler) {
    handler_ = std::move(handler);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A name nobody answered on is left over from an instance that ended abruptly.
    QLocalServer::removeServer(server_name());
    if (!server_->listen(server_name())) {
        server_.reset();  // goes on without the guard
        return;
    }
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
                handler_(arguments_of_message(message));
            });
        }
    });
}

void SingleInstance::release() {
    if (server_) server_->close();
    server_.reset();
}

}  // namespace brisko
