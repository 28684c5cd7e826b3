#pragma once

#include <QByteArray>

namespace brisko {

// At every start the browser engine reports its settings and writes its own log lines (such as a
// GPU it cannot use) to standard error: chatter for whoever started the shell. Both stay quiet
// unless the user asks for them; the shell's own texts are not touched.

// The engine's switches `flags` (QTWEBENGINE_CHROMIUM_FLAGS) with the engine's log kept to fatal
// errors, unless the flags choose a log level themselves (e.g. --log-level=0 brings it all back).
QByteArray with_quiet_engine_log(const QByteArray& flags);

// Keeps the engine's settings report off standard error; QT_LOGGING_RULES still brings it back
// ("qt.webenginecontext.info=true"). Called before the engine starts.
void quiet_engine_settings_report();

}  // namespace brisko
