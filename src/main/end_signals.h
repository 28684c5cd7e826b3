#pragma once

namespace brisko {

// Turns SIGTERM, SIGINT and SIGHUP into an orderly end: the event loop ends with the exit code
// 128 + the signal's number, and the program ends as after the tray's quit, putting back what it
// has to. A second such signal ends the program at once, as it would without this. Call once,
// on the event-loop thread, with the application object made.
void end_on_signals();

}  // namespace brisko
