#pragma once

// Test support: tests/probes/hostile_instance_client.py, a local program that misuses the
// single-instance socket, run in a process of its own.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <string>

namespace brisko::testing {

// Runs the client against `socket` with `words` ("huge", "trickle", "idle N") and waits for its
// end; the last line it said ("still running" when it had not ended after five minutes).
inline std::string hostile_instance_client(const std::filesystem::path& socket,
                                           const QStringList& words) {
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(
        QStringLiteral("/usr/bin/python3"),
        QStringList{QStringLiteral(BRISKO_SOURCE_DIR "/tests/probes/hostile_instance_client.py"),
                    QString::fromStdString(socket.string())} +
            words);
    if (!client.waitForFinished(300'000)) {
        client.kill();
        client.waitForFinished();
        return "still running";
    }
    const QList<QByteArray> lines = client.readAllStandardOutput().trimmed().split('\n');
    return lines.back().toStdString();
}

}  // namespace brisko::testing
