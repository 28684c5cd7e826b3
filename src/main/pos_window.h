#pragma once

#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

#include "main/silent_print/default_printer_restore.h"

class QWebEngineView;
class QWebEngineProfile;

namespace brisko {

class App;

// How a till or customer-display window prints: by default as the program does, with this
// process's silent-print decision and the default printer's restore delays.
struct WindowPrinting {
    std::optional<bool> silent_print;  // nothing: this process's decision
    std::chrono::milliseconds restore_after_switch = kRestoreAfterSwitch;
    std::chrono::milliseconds restore_after_print = kRestoreAfterPrint;
};

// A till or customer-display window: the page at `url` with the page bridge (injected script,
// reserved hosts, new-window policy). The window deletes itself when closed.
QWebEngineView* make_pos_window(App& app, const char* label, const QUrl& url, const QString& title,
                                const WindowPrinting& printing = {});

// The till window's page-load handler: the zoom on every load start, the remote-support id on
// every load finished.
void connect_page_load(QWebEngineView* till);

// Runs the script in the page of the window with that label, when it exists; errors ignored.
void eval_in_window(App& app, const char* label, const QString& script);

// The browser profile of every window, kept in the application's own folder. The first call
// starts the browser engine: silent printing is decided then, for the engine's switches.
QWebEngineProfile* shell_profile();

}  // namespace brisko
