#pragma once

#include <cstdint>
#include <string_view>

// The operator's language: Dutch, or French when the user's interface language is French. There
// is no setting; the choice is made afresh whenever a text is picked. One file per system says
// what the interface language is: language_linux.cpp (the desktop's locale variables),
// language_win.cpp (the user's interface language).

namespace brisko {

// One fixed text in both of the operator's languages.
struct LocalText {
    std::string_view dutch;
    std::string_view french;
};

// True when a Windows language identifier (LANGID) is French: its primary language, the low ten
// bits, is French whatever its region (France, Belgium, Canada, Switzerland, Luxembourg, …).
bool is_french_language_id(std::uint16_t language_id);

// True when the user's interface language is French now. Any thread.
bool is_french_ui();

// The French form when `french`, else the Dutch one.
inline std::string_view pick(const LocalText& text, bool french) {
    return french ? text.french : text.dutch;
}

// The form of `text` in the operator's language now.
inline std::string_view localized(const LocalText& text) {
    return pick(text, is_french_ui());
}

}  // namespace brisko
