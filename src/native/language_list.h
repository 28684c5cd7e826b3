#pragma once

#include <QStringList>

// The desktop's list of interface languages, as Qt gives it on Linux.

namespace brisko {

// True when the first of the user's interface languages ("fr", "fr-CA", "fr_BE", …) is French;
// the rest of the list only says what to fall back to, which for us is Dutch anyway.
bool is_french_language_list(const QStringList& ui_languages);

}  // namespace brisko
