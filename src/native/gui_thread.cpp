/*
 * Runs work on the event-loop thread and blocks the caller until it has finished.
 */
#include "src/native/gui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace brisko {

bool run_on_gui_thread(const std::function<void()>& work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return false;
    if (QThread::currentThread() == app->thread()) {
        // Run directly, because a blocking queued call to its own thread would never return.
        work();
        return true;
    }
    // The reference capture holds since the caller is blocked until work returns; false when the
    // call could not be made.
    return QMetaObject::invokeMethod(
        app, [&work] { work(); }, Qt::BlockingQueuedConnection);
}

}  // namespace brisko
