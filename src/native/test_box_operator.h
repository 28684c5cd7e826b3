#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <optional>

namespace brisko::testing {

// What the operator saw of a box.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
};

inline QMessageBox* visible_box() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
    }
    return nullptr;
}

// Plays the operator: answers every box that appears with `button`, noting what the first one
// showed and how many came. The boxes run their own loop on this thread, so the timer fires
// while the handler waits.
class Operator {
  public:
    explicit Operator(QMessageBox::StandardButton button) {
        QObject::connect(&poll_, &QTimer::timeout, [this, button] {
            QMessageBox* box = visible_box();
            if (box == nullptr) return;
            if (!seen_) {
                seen_ = SeenBox{box->windowTitle(), box->text(), box->icon(), box->parentWidget()};
            }
            ++boxes_;
            box->button(button)->click();
        });
        poll_.start(10);
    }
    const std::optional<SeenBox>& seen() const { return seen_; }
    int boxes() const { return boxes_; }

  private:
    QTimer poll_;
    std::optional<SeenBox> seen_;
    int boxes_ = 0;
};

}  // namespace brisko::testing
