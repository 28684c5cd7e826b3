#pragma once

#include <QPointer>
#include <QWidget>
#include <string>
#include <string_view>

#include "src/native/language.h"
#include "src/native/message_box.h"

// A box that reports a failure: the warning icon, a title and a fixed explanation in the
// operator's language, a blank line, then the error itself as it came (error texts are not
// translated).

namespace brisko {

// The till window could not be built; no owner, the detail is the browser engine's error.
inline constexpr LocalText kTillFailedTitle{"Brisko POS", "Brisko POS"};
inline constexpr LocalText kTillFailedText{"De kassa kon niet worden geopend.",
                                           "La caisse n'a pas pu être ouverte."};

// A PDF could not be saved; owned by first_existing_window.
inline constexpr LocalText kPdfFailedTitle{"Opslaan als PDF", "Enregistrer en PDF"};
inline constexpr LocalText kPdfFailedText{"De PDF kon niet worden opgeslagen.",
                                          "Le PDF n'a pas pu être enregistré."};

// The explanation, a blank line, the detail.
std::string error_text(std::string_view explanation, std::string_view detail);

// The failure box's content in the language `french` says.
BoxContent error_box(const LocalText& title, const LocalText& explanation, std::string_view detail,
                     bool french);

// Shows the failure box and waits until it is closed. Any thread.
void show_error(const QPointer<QWidget>& owner, const LocalText& title,
                const LocalText& explanation, std::string_view detail);

}  // namespace brisko
