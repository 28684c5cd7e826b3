/*
 * Shows the shell's boxes one at a time as QMessageBoxes. show_in_turn opens a box at once or
 * queues it. When a box ends, through a button or by being destroyed with its owner, its answer
 * goes to its callback and the next queued box opens. A single line hangs off the application
 * object, where it is found again by its object name.
 */
#include <QAbstractButton>
#include <QCoreApplication>
#include <QPushButton>
#include <utility>

#include "src/native/box_line.h"

namespace brisko {

namespace {

constexpr const char* kLineName = "brisko-box-line";

QMessageBox::Icon qt_icon(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::question:
            return QMessageBox::Question;
        case BoxIcon::warning:
            return QMessageBox::Warning;
        case BoxIcon::information:
            break;
    }
    return QMessageBox::Information;
}

QMessageBox::StandardButton qt_button(BoxButton button) {
    switch (button) {
        case BoxButton::yes:
            return QMessageBox::Yes;
        case BoxButton::no:
            return QMessageBox::No;
        case BoxButton::ok:
            break;
    }
    return QMessageBox::Ok;
}

BoxAnswer from_qt(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Yes:
            return BoxButton::yes;
        case QMessageBox::No:
            return BoxButton::no;
        case QMessageBox::Ok:
            return BoxButton::ok;
        default:
            // Standard buttons other than the three the line adds give no answer.
            return std::nullopt;
    }
}

BoxAnswer answer_of(const QMessageBox& box) {
    // A box that finished without a clicked button answers nothing.
    if (box.clickedButton() == nullptr) return std::nullopt;
    return from_qt(box.standardButton(box.clickedButton()));
}

QMessageBox* make_box(QWidget* owner, const BoxContent& content) {
    auto* box = new QMessageBox(owner);  // an owner deletes it along with itself
    box->setWindowTitle(QString::fromStdString(content.title));
    box->setIcon(qt_icon(content.icon));
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(content.text));
    for (const BoxChoice& choice : content.buttons) {
        QPushButton* button = box->addButton(qt_button(choice.button));
        button->setText(QString::fromStdString(choice.text));
        // Only the first button added becomes the default, as BoxContent requires.
        if (box->defaultButton() == nullptr) box->setDefaultButton(button);
    }
    // Modal to its owner only; without one the other windows stay usable, as with a box that has
    // no parent window on the desktop.
    box->setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::NonModal);
    return box;
}

}  // namespace

BoxLine::BoxLine(QObject* parent) : QObject(parent) {
    setObjectName(QString::fromLatin1(kLineName));
}

BoxLine& BoxLine::of_application() {
    QCoreApplication* app = QCoreApplication::instance();
    // This needs a QCoreApplication to exist. The line is a direct child of it, so the
    // application's end destroys the line and its destructor answers every pending callback.
    if (auto* line =
            app->findChild<BoxLine*>(QString::fromLatin1(kLineName), Qt::FindDirectChildrenOnly)) {
        return *line;
    }
    return *new BoxLine(app);
}

BoxLine::~BoxLine() {
    // The callback is taken out before it runs, so a callback that reaches the line again cannot
    // find it and call it twice.
    if (open_answered_) std::exchange(open_answered_, nullptr)(std::nullopt);
    for (Waiting& turn : std::exchange(waiting_, {})) turn.answered(std::nullopt);
}

void BoxLine::show_in_turn(const QPointer<QWidget>& owner, BoxContent content,
                           BoxAnswered answered) {
    Waiting turn{owner, std::move(content), std::move(answered)};
    if (open_id_ != nullptr) {
        waiting_.push_back(std::move(turn));
        return;
    }
    show(std::move(turn));
}

void BoxLine::show(Waiting turn) {
    QMessageBox* box = make_box(turn.owner.data(), turn.content);
    open_ = box;
    open_id_ = box;
    open_answered_ = std::move(turn.answered);
    connect(box, &QDialog::finished, this, [this, box] {
        // A box that is no longer the open one must not close the box that came after it.
        if (open_id_ != box) return;
        close(answer_of(*box));
        // The box is deleted only after close has cleared open_id_, so the destroyed handler then
        // does nothing and the answer goes out once.
        box->deleteLater();
    });
    // Its owner closed under it and took it along.
    connect(box, &QObject::destroyed, this, [this, box] {
        if (open_id_ == box) close(std::nullopt);
    });
    box->show();
    bring_to_front(*box);
}

void BoxLine::close(BoxAnswer answer) {
    // open_id_ is cleared before the callback runs, so a box the callback shows through
    // show_in_turn opens at once, and the check below leaves the queued boxes waiting behind it.
    open_ = nullptr;
    open_id_ = nullptr;
    if (open_answered_) std::exchange(open_answered_, nullptr)(answer);
    if (open_id_ != nullptr || waiting_.empty()) return;
    Waiting next = std::move(waiting_.front());
    waiting_.pop_front();
    show(std::move(next));
}

void bring_to_front(QMessageBox& box) {
    // Clears only the minimized flag and keeps any other window state.
    box.setWindowState(box.windowState() & ~Qt::WindowMinimized);
    box.show();
    box.raise();
    box.activateWindow();
}

}  // namespace brisko
