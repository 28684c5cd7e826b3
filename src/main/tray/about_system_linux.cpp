/*
 * Gives the About box's first line its Linux wording in both languages.
 */
#include "src/main/tray/about_text.h"

namespace brisko {

const LocalText kForThisSystem{"voor Linux", "pour Linux"};

}  // namespace brisko
