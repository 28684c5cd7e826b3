/*
 * Builds the tray menu as a tree of plain entries and maps a chosen entry id back to a command.
 * tray_menu lays out the fixed items and the two check submenus, then sets their marks through
 * mark_zoom and mark_print. Those find check items by id prefix anywhere in the tree, never by
 * label. zoom_id writes the percentage into the id and zoom_id_percent reads it back, so
 * menu_command gets the zoom level straight from the id.
 */
#include "src/main/tray/menu_model.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace brisko {

namespace {

MenuEntry item(std::string_view id, std::string label) {
    return {EntryKind::item, std::string(id), std::move(label), false, {}};
}

MenuEntry check(std::string id, std::string label) {
    return {EntryKind::check, std::move(id), std::move(label), false, {}};
}

// Submenus and separators carry an empty id, so no command and no mark prefix can match them.
MenuEntry submenu(std::string_view label, std::vector<MenuEntry> entries) {
    return {EntryKind::submenu, "", std::string(label), false, std::move(entries)};
}

MenuEntry separator() {
    return {EntryKind::separator, "", "", false, {}};
}

std::string text(const LocalText& local, bool french) {
    return std::string(pick(local, french));
}

// The submenus are found by their items' ids, so that the marks never depend on labels.
template <class Mark>
void mark_items(std::vector<MenuEntry>& menu, std::string_view id_prefix, Mark mark) {
    for (MenuEntry& entry : menu) {
        // Recurses into nested submenus, so the marks are found at any depth.
        if (entry.kind == EntryKind::submenu) {
            mark_items(entry.entries, id_prefix, mark);
        } else if (entry.kind == EntryKind::check && entry.id.starts_with(id_prefix)) {
            // Only check entries are marked; a plain item sharing the prefix is left as it is.
            mark(entry);
        }
    }
}

}  // namespace

std::uint32_t zoom_percent(double zoom) {
    // std::round takes halves away from zero: 0.125 gives 12.5, then 13.
    const double percent = std::round(zoom * 100.0);
    // Written as a negated comparison so that NaN, which fails every comparison, gives 0 along
    // with negative values.
    if (!(percent >= 0.0)) return 0;
    // Values at or above the type's maximum are clamped, since casting an out-of-range double to
    // an integer is undefined.
    if (percent >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(percent);
}

std::string about_title(bool french) {
    return text(kAboutPrefix, french) + " " + std::string(kProductName);
}

std::string zoom_id(std::uint32_t percent) {
    return std::string(kZoomIdPrefix) + std::to_string(percent);
}

std::string zoom_label(std::uint32_t percent, bool french) {
    // Only the default percentage carries the default word: 90 gives "90% (standaard)".
    if (percent == kDefaultZoomPercent) {
        return std::to_string(percent) + "% (" + text(kDefaultZoomWord, french) + ")";
    }
    return std::to_string(percent) + "%";
}

std::vector<MenuEntry> tray_menu(bool french, double zoom, std::string_view print_mode) {
    std::vector<MenuEntry> zoom_items;
    // One check per listed percentage, with ids such as zoom-70, in kZoomPercents' order.
    for (const std::uint32_t percent : kZoomPercents) {
        zoom_items.push_back(check(zoom_id(percent), zoom_label(percent, french)));
    }
    std::vector<MenuEntry> print_items;
    for (const PrintChoice& choice : kPrintChoices) {
        // Print choice ids already carry the print- prefix, so they are used as they stand.
        print_items.push_back(check(std::string(choice.id), text(choice.label, french)));
    }
    std::vector<MenuEntry> menu = {
        item("kassa", text(kTillLabel, french)),
        item("display", text(kDisplayLabel, french)),
        item("pdf", text(kPdfLabel, french)),
        submenu(pick(kZoomMenuLabel, french), std::move(zoom_items)),
        submenu(pick(kPrintMenuLabel, french), std::move(print_items)),
        separator(),
        item("support", text(kSupportLabel, french)),
        item("update", text(kUpdateLabel, french)),
        item("log", text(kLogLabel, french)),
        item("about", about_title(french)),
        separator(),
        item("quit", text(kQuitLabel, french)),
    };
    // A zoom factor between two items, such as 0.85 giving 85, leaves every zoom item unmarked.
    mark_zoom(menu, zoom_percent(zoom));
    // The stored mode gets the prefix so it compares with the ids: "auto" becomes "print-auto"; an
    // unknown mode marks nothing.
    mark_print(menu, std::string(kPrintIdPrefix) + std::string(print_mode));
    return menu;
}

bool zoom_checked(std::uint32_t item_percent, std::uint32_t current_percent) {
    return item_percent == current_percent;
}

bool print_checked(std::string_view item_id, std::string_view chosen_id) {
    return item_id == chosen_id;
}

void mark_zoom(std::vector<MenuEntry>& menu, std::uint32_t current_percent) {
    // Every zoom item is rewritten, including ones whose id does not parse, so calling this again
    // moves the mark instead of adding one.
    mark_items(menu, kZoomIdPrefix, [&](MenuEntry& entry) {
        const auto percent = zoom_id_percent(entry.id);
        entry.checked = percent && zoom_checked(*percent, current_percent);
    });
}

void mark_print(std::vector<MenuEntry>& menu, std::string_view chosen_id) {
    // Exact byte comparison; each print item is rewritten, so a previous mark is cleared.
    mark_items(menu, kPrintIdPrefix,
               [&](MenuEntry& entry) { entry.checked = print_checked(entry.id, chosen_id); });
}

std::optional<std::uint32_t> zoom_id_percent(std::string_view id) {
    if (!id.starts_with(kZoomIdPrefix)) return std::nullopt;
    // The digits are what follows the prefix: "zoom-+80" gives "+80", then "80" below.
    std::string_view digits = id.substr(kZoomIdPrefix.size());
    // Only one plus is dropped, so "zoom-++5" still fails the digit check.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    // from_chars alone would take a leading "-" or stop early; every character must be a digit.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::uint32_t percent = 0;
    // With only digits left, from_chars can fail only by overflow: "4294967296" is one above the
    // 32-bit maximum and gives nullopt.
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), percent);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return percent;
}

MenuCommand menu_command(std::string_view id) {
    // Ids are matched exactly, so "Kassa" or "kassa " gives NoCommand.
    if (id == "kassa") return OpenTillCommand{};
    if (id == "display") return OpenDisplayCommand{};
    if (id == "pdf") return SavePdfCommand{};
    // A zoom- id that does not parse falls through the later tests and ends as NoCommand.
    if (const auto percent = zoom_id_percent(id)) return ZoomCommand{*percent};
    // Any text after print- becomes the mode, the empty text included, with no check against
    // kPrintChoices.
    if (id.starts_with(kPrintIdPrefix)) {
        return PrintModeCommand{std::string(id.substr(kPrintIdPrefix.size()))};
    }
    if (id == "support") return SupportCommand{};
    if (id == "update") return UpdateCommand{};
    if (id == "log") return LogCommand{};
    if (id == "about") return AboutCommand{};
    if (id == "quit") return QuitCommand{};
    return NoCommand{};
}

}  // namespace brisko
