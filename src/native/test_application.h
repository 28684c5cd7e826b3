#pragma once

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <thread>
#include <utility>

namespace brisko::testing {

// The test process's QApplication, made on first use on the calling thread (the test's main
// thread) unless the test program made one already. Without a display it draws offscreen.
inline QApplication& test_application() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "shell_tests";
    static char* argv[] = {name, nullptr};
    // Left for the process's end to take: after main, Qt's own globals are gone and the
    // application's destructor would crash on them. A test main that owns one avoids this.
    static QApplication* const made = new QApplication(argc, argv);
    return *made;
}

// Runs `work` on a new thread while this (the event-loop) thread keeps its event loop going, as
// the shell's main thread does; returns what `work` returned.
template <class Work>
auto on_worker_thread(Work work) {
    QEventLoop loop;
    decltype(work()) result{};
    std::thread worker([&] {
        result = work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    return result;
}

}  // namespace brisko::testing
