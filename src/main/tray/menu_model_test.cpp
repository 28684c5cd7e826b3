/*
 * Tests the tray menu model and the About text by their results. The menu is flattened to text
 * lines and compared whole, so any change of order, label, id or mark shows up. Check marks are
 * collected by id, and ids are run through menu_command and zoom_id_percent in tables of cases.
 * Each case puts its input in the failure message, so a failing row can be told apart from the
 * others.
 */
#include "src/main/tray/menu_model.h"

#include <gtest/gtest.h>

#include <limits>

#include "src/main/tray/about_text.h"

namespace brisko {
namespace {

// One line per entry: kind, id, label, and "*" for a check mark; submenu items indented.
std::vector<std::string> lines(const std::vector<MenuEntry>& menu, const std::string& indent = "") {
    std::vector<std::string> out;
    for (const MenuEntry& entry : menu) {
        switch (entry.kind) {
            case EntryKind::separator:
                out.push_back(indent + "---");
                break;
            // A submenu line shows its label after ">", then its items two spaces deeper by
            // recursion.
            case EntryKind::submenu: {
                out.push_back(indent + "> " + entry.label);
                for (std::string& line : lines(entry.entries, indent + "  ")) out.push_back(line);
                break;
            }
            // Plain items never show a mark; only check entries append " *" when checked.
            case EntryKind::item:
                out.push_back(indent + entry.id + " | " + entry.label);
                break;
            case EntryKind::check:
                out.push_back(indent + entry.id + " | " + entry.label +
                              (entry.checked ? " *" : ""));
                break;
        }
    }
    return out;
}

TEST(TrayMenu, EntriesInOrderInBothLanguages) {
    const struct {
        bool french;
        std::vector<std::string> expected;
    } cases[] = {
        {false,
         {
             "kassa | Kassa openen",
             "display | Klantdisplay openen",
             "pdf | Scherm opslaan als PDF (Ctrl+S)",
             "> Grootte kassa",
             "  zoom-70 | 70%",
             "  zoom-80 | 80%",
             "  zoom-90 | 90% (standaard) *",
             "  zoom-100 | 100%",
             "  zoom-110 | 110%",
             "> Printen",
             "  print-auto | Automatisch (stil op bonprinter, printvenster bij PDF-printer) *",
             "  print-stil | Altijd stil afdrukken",
             "  print-venster | Altijd printvenster (printer kiezen of PDF opslaan)",
             "---",
             "support | Hulp op afstand",
             "update | Controleren op updates",
             "log | Logboek openen",
             "about | Over Brisko POS",
             "---",
             "quit | Afsluiten",
         }},
        {true,
         {
             "kassa | Ouvrir la caisse",
             "display | Ouvrir l'\xC3\xA9"
             "cran client",
             "pdf | Enregistrer l'\xC3\xA9"
             "cran en PDF (Ctrl+S)",
             "> Taille de la caisse",
             "  zoom-70 | 70%",
             "  zoom-80 | 80%",
             "  zoom-90 | 90% (par d\xC3\xA9"
             "faut) *",
             "  zoom-100 | 100%",
             "  zoom-110 | 110%",
             "> Impression",
             "  print-auto | Automatique (silencieux sur imprimante ticket, fen\xC3\xAAtre si "
             "imprimante PDF) *",
             "  print-stil | Toujours imprimer sans fen\xC3\xAAtre",
             "  print-venster | Toujours la fen\xC3\xAAtre d'impression (choisir l'imprimante ou "
             "PDF)",
             "---",
             "support | Assistance \xC3\xA0 distance",
             "update | Rechercher des mises \xC3\xA0 jour",
             "log | Ouvrir le journal",
             "about | \xC3\x80 propos de Brisko POS",
             "---",
             "quit | Quitter",
         }},
    };
    for (const auto& c : cases) {
        // Zoom 0.9 and mode auto give the marks on zoom-90 and print-auto, the only starred lines
        // expected.
        EXPECT_EQ(lines(tray_menu(c.french, 0.9, "auto")), c.expected) << c.french;
    }
}

// The ids of the checked items of a menu.
std::vector<std::string> checked(const std::vector<MenuEntry>& menu) {
    std::vector<std::string> ids;
    for (const MenuEntry& entry : menu) {
        // Recurses through every entry, not just submenus; a leaf's empty entries add nothing. Ids
        // come out in menu order, zoom before print.
        if (entry.checked) ids.push_back(entry.id);
        for (std::string& id : checked(entry.entries)) ids.push_back(id);
    }
    return ids;
}

TEST(TrayMenu, OneMarkForTheZoomPercentageAndOneForThePrintMode) {
    using Ids = std::vector<std::string>;
    const struct {
        double zoom;
        const char* mode;
        Ids marks;
    } cases[] = {
        {0.9, "auto", {"zoom-90", "print-auto"}},
        {0.7, "stil", {"zoom-70", "print-stil"}},
        {1.1, "venster", {"zoom-110", "print-venster"}},
        {1.0, "auto", {"zoom-100", "print-auto"}},
        {0.8, "auto", {"zoom-80", "print-auto"}},
        {0.85, "auto", {"print-auto"}},  // between two items: no zoom mark
        {0.8049, "auto", {"zoom-80", "print-auto"}},
        {0.795, "auto", {"zoom-80", "print-auto"}},
    };
    // 0.8049 and 0.795 both round to 80, as the cases expect, and mark zoom-80; 0.85 gives 85,
    // which no item has.
    for (const auto& c : cases) {
        EXPECT_EQ(checked(tray_menu(false, c.zoom, c.mode)), c.marks) << c.zoom << " " << c.mode;
    }
}

TEST(TrayMenu, MarksMoveWithTheChoice) {
    // Starts from the default marks and moves them by hand, as after a menu choice.
    std::vector<MenuEntry> menu = tray_menu(false, 0.9, "auto");
    mark_zoom(menu, 110);
    mark_print(menu, "print-stil");
    EXPECT_EQ(checked(menu), (std::vector<std::string>{"zoom-110", "print-stil"}));
    // 85 matches no item and print-onbekend no id, so both calls clear the earlier marks rather
    // than keep them.
    mark_zoom(menu, 85);
    mark_print(menu, "print-onbekend");
    EXPECT_TRUE(checked(menu).empty());
}

TEST(TrayMenu, ZoomPercentRoundsHalvesAwayFromZero) {
    // 0.125 times 100 is exactly 12.5 and rounds up to 13; 0.5 and 1.5 give whole percentages.
    EXPECT_EQ(zoom_percent(0.9), 90u);
    EXPECT_EQ(zoom_percent(1.1), 110u);
    EXPECT_EQ(zoom_percent(0.125), 13u);
    EXPECT_EQ(zoom_percent(0.5), 50u);
    EXPECT_EQ(zoom_percent(1.5), 150u);
}

TEST(TrayMenu, CommandsOfIds) {
    const struct {
        std::string_view id;
        std::size_t command;  // index in MenuCommand
    } cases[] = {
        {"kassa", 1},  {"display", 2},         {"pdf", 3},    {"zoom-70", 4}, {"print-stil", 5},
        {"print-", 5}, {"support", 6},         {"update", 7}, {"log", 8},     {"about", 9},
        {"quit", 10},  {"Kassa", 0},           {"kassa ", 0}, {"", 0},        {"zoom-x", 0},
        {"tray", 0},   {"zoom-4294967296", 0},
    };
    // Indexes follow the order of alternatives in MenuCommand, NoCommand being 0; zoom-4294967296
    // overflows and falls through to NoCommand.
    for (const auto& c : cases) EXPECT_EQ(menu_command(c.id).index(), c.command) << c.id;
    EXPECT_EQ(std::get<PrintModeCommand>(menu_command("print-venster")).mode, "venster");
    // An empty mode after the prefix still gives a PrintModeCommand.
    EXPECT_EQ(std::get<PrintModeCommand>(menu_command("print-")).mode, "");
}

TEST(TrayMenu, ZoomIdIsAnUnsigned32BitNumberWithAnOptionalPlus) {
    using Percent = std::optional<std::uint32_t>;
    const struct {
        std::string_view id;
        Percent percent;
    } cases[] = {
        {"zoom-70", 70},
        {"zoom-+80", 80},
        {"zoom-007", 7},
        {"zoom-0", 0},
        {"zoom-4294967295", std::numeric_limits<std::uint32_t>::max()},
        {"zoom-4294967296", std::nullopt},
        {"zoom-", std::nullopt},
        {"zoom-+", std::nullopt},
        {"zoom-++5", std::nullopt},
        {"zoom--5", std::nullopt},
        {"zoom-7a", std::nullopt},
        {"zoom- 7", std::nullopt},
        {"zoom-7 ", std::nullopt},
        {"Zoom-70", std::nullopt},
        {"zoom70", std::nullopt},
    };
    // Leading zeros are accepted, so zoom-007 is 7; spaces, a second plus, a minus, letters or a
    // wrongly cased prefix give nullopt.
    for (const auto& c : cases) EXPECT_EQ(zoom_id_percent(c.id), c.percent) << c.id;
}

// This build runs on Linux, and its box says so.
TEST(TrayAbout, LinesInBothLanguages) {
    // The tails are joined from the same macros the code uses, so a build naming its own maker
    // still passes.
    const std::string tail_nl = "\n\n" BRISKO_MAKER_LINE "\nOndersteuning: " BRISKO_SUPPORT_EMAIL;
    const std::string tail_fr = "\n\n" BRISKO_MAKER_LINE "\nAssistance: " BRISKO_SUPPORT_EMAIL;
    const struct {
        bool french;
        std::optional<std::string> store;
        std::string remote;
        std::string expected;
    } cases[] = {
        {false, std::nullopt, "",
         "Brisko POS voor Linux\nVersie 2.0.16\n\nZaak: \xE2\x80\x94\n"
         "ID hulp op afstand: \xE2\x80\x94" +
             tail_nl},
        {false, "", "",
         "Brisko POS voor Linux\nVersie 2.0.16\n\nZaak: \nID hulp op afstand: "
         "\xE2\x80\x94" +
             tail_nl},
        {false, " winkel-12 ", "123 456 789",
         "Brisko POS voor Linux\nVersie 2.0.16\n\nZaak:  winkel-12 \n"
         "ID hulp op afstand: 123 456 789" +
             tail_nl},
        {true, std::nullopt, "987",
         "Brisko POS pour Linux\nVersion 2.0.16\n\nCommerce: \xE2\x80\x94\n"
         "ID assistance \xC3\xA0 distance: 987" +
             tail_fr},
    };
    // The cases cover no store, an empty store shown blank instead of absent, a store with spaces
    // kept as stored, and the French labels.
    for (const auto& c : cases) {
        EXPECT_EQ(about_text(c.french, c.store, c.remote), c.expected);
    }
    // The title is the about prefix and the product name joined by one space.
    EXPECT_EQ(about_title(false), "Over Brisko POS");
    EXPECT_EQ(about_title(true), "\xC3\x80 propos de Brisko POS");
}

}  // namespace
}  // namespace brisko
