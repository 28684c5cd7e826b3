#pragma once

#include <QString>

namespace brisko {

// The browser engine's extra command-line switches for every window of the process: the Edge
// pop-ups and translation bar off, sound without a click, and kiosk printing (no print dialog)
// when silent printing is on. The switches are process-wide in the engine, so the caller decides
// `silent_print` once and passes the same value every time.
QString browser_args(bool silent_print);

}  // namespace brisko
