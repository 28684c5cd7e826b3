#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "common/text_excerpt.h"

// The update check's texts for the operator, Dutch and French; the failure details are Dutch in
// both languages.

namespace brisko {

struct UpdateText {
    std::string_view dutch;
    std::string_view french;

    std::string_view in(bool french_ui) const { return french_ui ? french : dutch; }
};

inline constexpr UpdateText kUpdatesTitle{"Updates", "Mises à jour"};
inline constexpr UpdateText kNewVersionTitle{"Nieuwe versie", "Nouvelle version"};
inline constexpr UpdateText kUpToDate{"U gebruikt de nieuwste versie ({running}).",
                                      "Vous utilisez la dernière version ({running})."};
inline constexpr UpdateText kPaymentRunning{
    "Er loopt nu een pinbetaling. Probeer het straks opnieuw.",
    "Un paiement par carte est en cours. Réessayez plus tard."};
inline constexpr UpdateText kQuestion{
    "Er is een nieuwe versie van Brisko POS: {version} (u heeft {running}).{notes}\n\nNu "
    "bijwerken? De kassa sluit ongeveer 10 seconden en start daarna vanzelf opnieuw.",
    "Une nouvelle version de Brisko POS est disponible : {version} (vous avez "
    "{running}).{notes}\n\nMettre à jour maintenant ? La caisse se ferme une dizaine de secondes "
    "puis redémarre automatiquement."};
inline constexpr UpdateText kCheckFailed{"Controleren op updates is niet gelukt.",
                                         "La recherche de mises à jour a échoué."};

inline constexpr std::string_view kNotesHeading = "\n\nNieuw:\n";

// What the question shows of the server's texts: enough for honest notes and versions, never so
// much that "Nu bijwerken?" and the buttons leave the screen.
inline constexpr ExcerptBound kNotesExcerpt{20, 2000};
inline constexpr ExcerptBound kVersionExcerpt{2, 100};

inline constexpr std::string_view kNoConnection = "Geen verbinding met de updateserver ({e})";
inline constexpr std::string_view kUnreadableAnswer =
    "Onleesbaar antwoord van de updateserver ({e})";
inline constexpr std::string_view kJsonFailure = "Failed to read JSON: ";
inline constexpr std::string_view kDownloadFailed = "Downloaden mislukt ({e})";
inline constexpr std::string_view kDigestMismatch =
    "Het gedownloade bestand klopt niet (controlegetal wijkt af). Probeer het later opnieuw.";
inline constexpr std::string_view kSaveFailed = "Opslaan mislukt ({e})";
inline constexpr std::string_view kStartFailed = "Installatieprogramma starten mislukt ({e})";

struct Placeholder {
    std::string_view name;
    std::string_view value;
};

// `pattern` with each "{name}" of `values` replaced, in one pass: a value is never read again as
// a placeholder.
std::string fill(std::string_view pattern, std::initializer_list<Placeholder> values);

// `pattern` with "{e}" replaced by an excerpt of `detail` (kDetailExcerpt).
std::string with_detail(std::string_view pattern, std::string_view detail);

// The up-to-date message, the question (with the notes suffix when there are notes, also empty
// ones; the version and the notes cut to what a box shows) and the failure box's text.
std::string up_to_date_text(bool french, std::string_view running);
std::string question_text(bool french, std::string_view version, std::string_view running,
                          const std::string* notes);
std::string failure_text(bool french, std::string_view detail);

}  // namespace brisko
