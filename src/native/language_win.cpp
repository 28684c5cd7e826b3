// The interface language of the signed-in Windows user.

#include <windows.h>

#include "src/native/language.h"

namespace brisko {

bool is_french_ui() {
    return is_french_language_id(::GetUserDefaultUILanguage());
}

}  // namespace brisko
