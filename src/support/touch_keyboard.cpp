#include "support/touch_keyboard.h"

#include "common/log.h"
#include "support/process.h"

namespace brisko {

void enable_touch_keyboard() {
    const TouchKeyboardCommand command = touch_keyboard_command();
    // The cause is not recorded: the line only tells support to look.
    if (run_quietly(command.program, command.arguments, kTouchKeyboardWait) != 0) {
        write_log(kTouchKeyboardFailed);
    }
}

}  // namespace brisko
