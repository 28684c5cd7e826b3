#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <vector>

// What a second launch hands to the running instance, and how it travels: a 4-byte length
// (big-endian) and then the message.

namespace brisko {

// A command line is small; a message announcing more is no command line and is dropped unread.
inline constexpr quint32 kLongestHandOver = 64 * 1024;
inline constexpr qsizetype kHandOverHeader = 4;

// The message of a second launch: the working directory, then every argument, each after a NUL.
QByteArray hand_over_message(const QString& working_directory,
                             const std::vector<std::string>& arguments);
// Its arguments again; nothing when the message is not one.
std::vector<std::string> arguments_of_message(const QByteArray& message);

// The message with its length before it; nothing when it is longer than any the running
// instance takes.
std::optional<QByteArray> framed_hand_over(const QByteArray& message);
// The length that a header of kHandOverHeader bytes announces; nothing when it is more than
// kLongestHandOver.
std::optional<quint32> announced_length(const QByteArray& header);

}  // namespace brisko
