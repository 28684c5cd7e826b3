#pragma once

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <thread>
#include <utility>
#include <vector>

namespace brisko::testing {

// The application that test_application() made, until end_test_application() ends it.
inline QApplication*& made_test_application() {
    static QApplication* made = nullptr;
    return made;
}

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
    made_test_application() = new QApplication(argc, argv);
    return *made_test_application();
}

// Ends the application that test_application() made, before main returns: the browser engine
// shuts down with the application object. Left to the process's exit, the engine's threads
// would still run while the program's static objects are destroyed, and corrupt the heap. The
// windows still open go first, as in the shell's own main, since their pages need the engine.
inline void end_test_application() {
    QApplication* const made = std::exchange(made_test_application(), nullptr);
    if (made == nullptr) return;
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->parentWidget() == nullptr) windows.emplace_back(window);
    }
    for (const QPointer<QWidget>& window : windows) delete window.data();
    delete made;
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
