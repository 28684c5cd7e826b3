#pragma once

#include <optional>
#include <string>
#include <string_view>

// What a switch of the default printer has left to put back, kept in the data folder until it
// is back: a program that is killed or crashes between a switch and its restore leaves it to the
// next start.

namespace brisko {

inline constexpr std::string_view kDefaultPrinterFile = "standaardprinter.json";

struct PendingDefault {
    std::string own;       // the operator's own setting, as own_default_printer gave it
    std::string stand_in;  // the printer the switch made the default in its place

    bool operator==(const PendingDefault&) const = default;
};

// The file's text: {"terugzetten":own,"tijdelijk":stand_in}.
std::string pending_default_text(const PendingDefault& pending);

// The record in such a text; nothing when the text is not one (both members must be strings).
std::optional<PendingDefault> parse_pending_default(std::string_view text);

// Writes the record into the data folder (readable by its owner only); false when it could not
// be written.
bool keep_pending_default(const PendingDefault& pending);

// The record in the data folder; nothing when there is none (or none that can be read).
std::optional<PendingDefault> read_pending_default();

// Removes the record.
void forget_pending_default();

}  // namespace brisko
