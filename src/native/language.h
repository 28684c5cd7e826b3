#pragma once

#include <QStringList>
#include <string_view>

// The operator's language: Dutch, or French when the user's interface language is French. There
// is no setting; the choice is made afresh whenever a text is picked.

namespace brisko {

// One fixed text in both of the operator's languages.
struct LocalText {
    std::string_view dutch;
    std::string_view french;
};

// True when the first of the user's interface languages ("fr", "fr-CA", "fr_BE", …) is French;
// the rest of the list only says what to fall back to, which for us is Dutch anyway.
bool is_french_language_list(const QStringList& ui_languages);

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
