/*
 * Keeps windows by label through QPointer and hands work to the event-loop thread through queued
 * Qt calls.
 */
#include "main/app.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace brisko {

QWidget* App::window(const std::string& label) const {
    const auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.data();
}

void App::add_window(const std::string& label, QWidget* window) {
    windows_[label] = window;
}

void App::post(std::function<void()> work) const {
    QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
}

void App::run_and_wait(const std::function<void()>& work) const {
    // A blocking queued call made from the event-loop thread itself would wait on the loop it
    // blocks, so the work runs directly.
    if (QThread::currentThread() == qApp->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(qApp, work, Qt::BlockingQueuedConnection);
}

void App::end_program(int code) const {
    if (program_end_) {
        program_end_(code);
    } else {
        QCoreApplication::exit(code);
    }
}

}  // namespace brisko
