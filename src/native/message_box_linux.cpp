// The boxes as QMessageBoxes on the event-loop thread, one at a time (box_line.h).

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <future>
#include <memory>

#include "src/native/box_line.h"
#include "src/native/message_box.h"

namespace brisko {

namespace {

// Asked on the event-loop thread, by the operator's own choice (a menu entry, closing the till):
// while another box is open, that box comes to the front instead of a second one, and this one
// counts as closed. Else the box's own loop keeps the program's other windows and timers going
// while the operator reads it.
BoxAnswer show_and_wait(const QPointer<QWidget>& owner, const BoxContent& content) {
    BoxLine& line = BoxLine::of_application();
    if (QMessageBox* open = line.open_box()) {
        bring_to_front(*open);
        return std::nullopt;
    }
    struct Wait {
        BoxAnswer answer;
        bool done = false;
        QEventLoop* loop = nullptr;
    };
    const auto wait = std::make_shared<Wait>();
    QEventLoop loop;
    wait->loop = &loop;
    line.show_in_turn(owner, content, [wait](BoxAnswer answer) {
        wait->answer = answer;
        wait->done = true;
        if (wait->loop != nullptr) wait->loop->quit();
    });
    // A program that is ending leaves the loop at once, its box still open.
    if (!wait->done) loop.exec();
    wait->loop = nullptr;
    return wait->answer;
}

// Hands a box's answer to the thread that waits for it: nothing when the box never came.
class Reply {
  public:
    Reply() = default;
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply() { give(std::nullopt); }

    std::future<BoxAnswer> answer() { return promise_.get_future(); }
    void give(BoxAnswer answer) {
        if (given_) return;
        given_ = true;
        promise_.set_value(answer);
    }

  private:
    std::promise<BoxAnswer> promise_;
    bool given_ = false;
};

// Asked on a worker thread (the update check, remote help): the box waits its turn behind the
// open one, and the worker waits for its answer. The event-loop thread never waits in it.
BoxAnswer show_in_turn_and_wait(QCoreApplication& app, const QPointer<QWidget>& owner,
                                const BoxContent& content) {
    auto reply = std::make_shared<Reply>();
    std::future<BoxAnswer> answer = reply->answer();
    const bool posted = QMetaObject::invokeMethod(
        &app,
        [owner, content, reply = std::move(reply)] {
            BoxLine::of_application().show_in_turn(
                owner, content, [reply](BoxAnswer given) { reply->give(given); });
        },
        Qt::QueuedConnection);
    if (!posted) return std::nullopt;
    return answer.get();
}

}  // namespace

std::optional<BoxButton> run_box(const QPointer<QWidget>& owner, const BoxContent& content) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return std::nullopt;
    if (QThread::currentThread() == app->thread()) return show_and_wait(owner, content);
    return show_in_turn_and_wait(*app, owner, content);
}

}  // namespace brisko
