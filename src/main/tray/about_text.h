#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "src/native/language.h"

// The About box's text: product and version, the store and the remote-support id, the maker.

namespace brisko {

// The maker's contact lines; a build may name its own maker.
#ifndef BRISKO_MAKER_LINE
#define BRISKO_MAKER_LINE "Brisko B.V. - https://www.brisko.example"
#endif
#ifndef BRISKO_SUPPORT_EMAIL
#define BRISKO_SUPPORT_EMAIL "support@brisko.example"
#endif

// The system the program runs on, as the first line names it; each system's file gives its own.
extern const LocalText kForThisSystem;
inline constexpr LocalText kVersionLabel{"Versie", "Version"};
inline constexpr LocalText kStoreLabel{"Zaak", "Commerce"};
inline constexpr LocalText kRemoteIdLabel{"ID hulp op afstand", "ID assistance à distance"};
inline constexpr LocalText kSupportLineLabel{"Ondersteuning", "Assistance"};
// Stands for a store or an id that is not there.
inline constexpr std::string_view kAbsent = "—";

// The lines of the box, joined by "\n". `store_id` is nothing when the till is not paired; an
// empty `remote_support_id` shows as absent.
std::string about_text(bool french, const std::optional<std::string>& store_id,
                       std::string_view remote_support_id);

}  // namespace brisko
