/*
 * Builds the message a second launch sends to the running instance and frames it for the socket as
 * a four-byte big-endian length followed by the bytes. The sender calls hand_over_message and then
 * framed_hand_over; the receiver checks the four header bytes with announced_length, reads that
 * many bytes and passes them to arguments_of_message.
 */
#include "main/hand_over_message.h"

#include <QList>
#include <QtEndian>

#include "common/utf8.h"

namespace brisko {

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
    // Piece 0 is the working directory and is skipped, so "dir\0a\0b" gives {"a", "b"}, and a
    // message with no NUL gives no arguments.
    for (qsizetype i = 1; i < pieces.size(); ++i) arguments.push_back(pieces[i].toStdString());
    return arguments;
}

std::optional<QByteArray> framed_hand_over(const QByteArray& message) {
    if (message.size() > static_cast<qsizetype>(kLongestHandOver)) return std::nullopt;
    QByteArray framed(kHandOverHeader, '\0');
    qToBigEndian(static_cast<quint32>(message.size()), framed.data());
    framed.append(message);
    return framed;
}

std::optional<quint32> announced_length(const QByteArray& header) {
    if (header.size() != kHandOverHeader) return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(header.constData());
    if (length > kLongestHandOver) return std::nullopt;
    return length;
}

}  // namespace brisko
