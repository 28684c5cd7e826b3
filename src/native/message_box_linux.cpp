// The boxes as QMessageBoxes, always on the event-loop thread.

#include <QAbstractButton>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>

#include "src/native/gui_thread.h"
#include "src/native/message_box.h"

namespace brisko {

namespace {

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

std::optional<BoxButton> from_qt(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Yes:
            return BoxButton::yes;
        case QMessageBox::No:
            return BoxButton::no;
        case QMessageBox::Ok:
            return BoxButton::ok;
        default:
            return std::nullopt;
    }
}

// Deletes the box as soon as its show is over, unless its owner was closed meanwhile and took it
// along: the owner has the first claim, so a plain unique_ptr would delete it twice.
class BoxHolder {
  public:
    explicit BoxHolder(QMessageBox* box) : box_(box) {}
    ~BoxHolder() { delete box_.data(); }
    BoxHolder(const BoxHolder&) = delete;
    BoxHolder& operator=(const BoxHolder&) = delete;

    QMessageBox* get() const { return box_.data(); }

  private:
    QPointer<QMessageBox> box_;
};

// Event-loop thread only. The box's own loop keeps the program's other windows and timers going
// while the operator reads it.
std::optional<BoxButton> show_box(QWidget* owner, const BoxContent& content) {
    const BoxHolder holder(new QMessageBox(owner));
    QMessageBox* box = holder.get();
    box->setWindowTitle(QString::fromStdString(content.title));
    box->setIcon(qt_icon(content.icon));
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(content.text));
    for (const BoxChoice& choice : content.buttons) {
        QPushButton* button = box->addButton(qt_button(choice.button));
        button->setText(QString::fromStdString(choice.text));
        if (box->defaultButton() == nullptr) box->setDefaultButton(button);
    }
    // Modal to its owner only; without one the other windows stay usable, as with a box that has
    // no parent window on the desktop.
    box->setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::NonModal);

    QEventLoop loop;
    QObject::connect(box, &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
    box->show();
    box->raise();
    box->activateWindow();
    loop.exec();

    if (holder.get() == nullptr || box->clickedButton() == nullptr) return std::nullopt;
    return from_qt(box->standardButton(box->clickedButton()));
}

}  // namespace

std::optional<BoxButton> run_box(const QPointer<QWidget>& owner, const BoxContent& content) {
    std::optional<BoxButton> answer;
    run_on_gui_thread([&] { answer = show_box(owner.data(), content); });
    return answer;
}

}  // namespace brisko
