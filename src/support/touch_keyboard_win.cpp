// Windows: the per-user value that lets the touch keyboard come up by itself in desktop mode,
// written by the registry console tool.

#include "support/touch_keyboard.h"

namespace brisko {

TouchKeyboardCommand touch_keyboard_command() {
    return {"reg",
            {"add", "HKCU\\SOFTWARE\\Microsoft\\TabletTip\\1.7", "/v",
             "EnableDesktopModeAutoInvoke", "/t", "REG_DWORD", "/d", "1", "/f"}};
}

}  // namespace brisko
