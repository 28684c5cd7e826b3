/*
 * Lets quit and close go ahead only when no card payment runs; when one does, it first warns the
 * operator in a box owned by the first existing window.
 */
#include "main/payment_guard.h"

#include "main/app.h"
#include "opi/routes/services.h"
#include "src/native/dialog_owner.h"
#include "src/native/message_box.h"

namespace brisko {

void show_payment_warning(App& app) {
    show_message(first_existing_window(app), "Brisko POS", localized(kQuitDuringPayment), true);
}

bool refuse_during_payment(App& app) {
    if (!payment_in_progress(app.services())) return false;
    show_payment_warning(app);
    return true;
}

}  // namespace brisko
