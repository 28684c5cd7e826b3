/*
 * Gives the About box's first line its Windows wording in both languages.
 */
#include "src/main/tray/about_text.h"

namespace brisko {

const LocalText kForThisSystem{"voor Windows", "pour Windows"};

}  // namespace brisko
