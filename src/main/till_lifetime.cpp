#include "main/till_lifetime.h"

#include <QCloseEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "common/log.h"
#include "main/app.h"
#include "main/payment_guard.h"
#include "opi/routes/services.h"

namespace brisko {

namespace {

// Refuses the till's close events while a card payment runs.
class PaymentCloseGuard : public QObject {
  public:
    PaymentCloseGuard(App& app, QWidget* till) : QObject(till), app_(app) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close || !payment_in_progress(app_.services())) {
            return QObject::eventFilter(watched, event);
        }
        event->ignore();
        // The warning comes once this close has been refused: shown inside the close event, its
        // own loop would let a second close (the window manager's) half through, taking the
        // till's native window away. One warning at a time.
        if (!warning_due_) {
            warning_due_ = true;
            QTimer::singleShot(0, this, [this] {
                const QPointer<PaymentCloseGuard> self(this);  // the till may go meanwhile
                show_payment_warning(app_);
                if (self) warning_due_ = false;
            });
        }
        return true;
    }

  private:
    App& app_;
    bool warning_due_ = false;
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
