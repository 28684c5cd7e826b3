// Linux: the desktop's screen keyboard, through GNOME's accessibility setting.

#include "support/touch_keyboard.h"

namespace brisko {

TouchKeyboardCommand touch_keyboard_command() {
    return {"gsettings",
            {"set", "org.gnome.desktop.a11y.applications", "screen-keyboard-enabled", "true"}};
}

}  // namespace brisko
