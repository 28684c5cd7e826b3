#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "src/native/language.h"

// The tray menu as plain values: its entries, their labels in the operator's two languages and
// their check marks, and what a chosen id asks for. The Qt menu only mirrors this.

namespace brisko {

enum class EntryKind { item, check, submenu, separator };

struct MenuEntry {
    EntryKind kind = EntryKind::item;
    std::string id;  // empty for submenus and separators
    std::string label;
    bool checked = false;
    std::vector<MenuEntry> entries;  // a submenu's items

    bool operator==(const MenuEntry&) const = default;
};

inline constexpr std::string_view kProductName = BRISKO_PRODUCT;

inline constexpr LocalText kTillLabel{"Kassa openen", "Ouvrir la caisse"};
inline constexpr LocalText kDisplayLabel{"Klantdisplay openen", "Ouvrir l'écran client"};
inline constexpr LocalText kPdfLabel{"Scherm opslaan als PDF (Ctrl+S)",
                                     "Enregistrer l'écran en PDF (Ctrl+S)"};
inline constexpr LocalText kZoomMenuLabel{"Grootte kassa", "Taille de la caisse"};
inline constexpr LocalText kPrintMenuLabel{"Printen", "Impression"};
inline constexpr LocalText kSupportLabel{"Hulp op afstand", "Assistance à distance"};
inline constexpr LocalText kUpdateLabel{"Controleren op updates", "Rechercher des mises à jour"};
inline constexpr LocalText kLogLabel{"Logboek openen", "Ouvrir le journal"};
inline constexpr LocalText kAboutPrefix{"Over", "À propos de"};
inline constexpr LocalText kQuitLabel{"Afsluiten", "Quitter"};
inline constexpr LocalText kDefaultZoomWord{"standaard", "par défaut"};

// The zoom items' percentages, in menu order; 90 is the till's default.
inline constexpr std::array<std::uint32_t, 5> kZoomPercents = {70, 80, 90, 100, 110};
inline constexpr std::uint32_t kDefaultZoomPercent = 90;

struct PrintChoice {
    std::string_view id;
    LocalText label;
};

// The print-mode items, in menu order; the id is "print-" and the stored mode.
inline constexpr std::array<PrintChoice, 3> kPrintChoices = {{
    {"print-auto",
     {"Automatisch (stil op bonprinter, printvenster bij PDF-printer)",
      "Automatique (silencieux sur imprimante ticket, fenêtre si imprimante PDF)"}},
    {"print-stil", {"Altijd stil afdrukken", "Toujours imprimer sans fenêtre"}},
    {"print-venster",
     {"Altijd printvenster (printer kiezen of PDF opslaan)",
      "Toujours la fenêtre d'impression (choisir l'imprimante ou PDF)"}},
}};

inline constexpr std::string_view kZoomIdPrefix = "zoom-";
inline constexpr std::string_view kPrintIdPrefix = "print-";

// The zoom factor as a whole percentage, halves rounded away from zero.
std::uint32_t zoom_percent(double zoom);

// "About Brisko POS" in the operator's language: the about entry's label and its box's title.
std::string about_title(bool french);

// The zoom item's id and label: "zoom-70", "70%"; 90 carries the word for the default.
std::string zoom_id(std::uint32_t percent);
std::string zoom_label(std::uint32_t percent, bool french);

// The whole menu, top to bottom, with the check marks of the current zoom factor and print mode.
std::vector<MenuEntry> tray_menu(bool french, double zoom, std::string_view print_mode);

// The check marks: a zoom item is checked exactly when its percentage is the current one, a print
// item exactly when its id is the chosen one.
bool zoom_checked(std::uint32_t item_percent, std::uint32_t current_percent);
bool print_checked(std::string_view item_id, std::string_view chosen_id);

// Sets the marks of the zoom (print) submenu inside `menu` by the rule above.
void mark_zoom(std::vector<MenuEntry>& menu, std::uint32_t current_percent);
void mark_print(std::vector<MenuEntry>& menu, std::string_view chosen_id);

// What a chosen id asks for.
struct OpenTillCommand {};
struct OpenDisplayCommand {};
struct SavePdfCommand {};
struct ZoomCommand {
    std::uint32_t percent;
};
struct PrintModeCommand {
    std::string mode;  // the id without "print-"; any text
};
struct SupportCommand {};
struct UpdateCommand {};
struct LogCommand {};
struct AboutCommand {};
struct QuitCommand {};
struct NoCommand {};

using MenuCommand = std::variant<NoCommand, OpenTillCommand, OpenDisplayCommand, SavePdfCommand,
                                 ZoomCommand, PrintModeCommand, SupportCommand, UpdateCommand,
                                 LogCommand, AboutCommand, QuitCommand>;

// The percentage of a zoom id: "zoom-" and an unsigned 32-bit decimal number with an optional
// "+"; nothing for any other character, a missing number or an overflow.
std::optional<std::uint32_t> zoom_id_percent(std::string_view id);

// The command of a menu id, compared byte for byte; NoCommand for ids of no command.
MenuCommand menu_command(std::string_view id);

}  // namespace brisko
