// The user's interface language as the desktop states it: LANGUAGE, then LC_ALL, LC_MESSAGES and
// LANG, read by Qt.

#include <QLocale>

#include "src/native/language.h"
#include "src/native/language_list.h"

namespace brisko {

bool is_french_ui() {
    return is_french_language_list(QLocale::system().uiLanguages());
}

}  // namespace brisko
