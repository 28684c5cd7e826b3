#include "main/till_lifetime.h"

#include <QCloseEvent>
#include <QObject>
#include <QWidget>

#include "common/log.h"
#include "main/app.h"
#include "main/payment_guard.h"

namespace brisko {

namespace {

// Refuses the till's close events while a card payment runs.
class PaymentCloseGuard : public QObject {
  public:
    PaymentCloseGuard(App& app, QWidget* till) : QObject(till), app_(app) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
        // The warning box runs its own loop: a close that comes meanwhile is refused with it.
        bool refused = warning_shown_;
        if (!refused) {
            warning_shown_ = true;
            refused = refuse_during_payment(app_);
            warning_shown_ = false;
        }
        if (!refused) return false;
        event->ignore();
        return true;
    }

  private:
    App& app_;
    bool warning_shown_ = false;
};

}  // namespace

void watch_till(App& app, QWidget* till) {
    till->installEventFilter(new PaymentCloseGuard(app, till));
    QObject::connect(till, &QObject::destroyed, [&app] {
        if (QWidget* display = app.window("display")) display->close();
        write_log("Kassa gesloten.");
        if (app.window("activeren") == nullptr) app.end_program(0);
    });
}

}  // namespace brisko
