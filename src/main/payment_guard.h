#pragma once

#include "src/native/language.h"

namespace brisko {

class App;

// Quitting and closing the till wait for a running card payment: ended now, the device service
// would cut the terminal off mid-question and the till would never learn the outcome.
inline constexpr LocalText kQuitDuringPayment{
    "Er loopt nu een pinbetaling. Rond die eerst af.",
    "Un paiement par carte est en cours. Terminez-le d'abord."};

// Tells the operator that a card payment runs, in a warning box owned by the first open window;
// returns when the box is closed. Event-loop thread.
void show_payment_warning(App& app);

// True while a card payment runs; the operator is then told so (above) before this returns.
// Event-loop thread.
bool refuse_during_payment(App& app);

}  // namespace brisko
