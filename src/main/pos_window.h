#pragma once

#include <QString>
#include <QUrl>

class QWebEngineView;
class QWebEngineProfile;

namespace brisko {

class App;

// A till or customer-display window: the page at `url` with the page bridge (injected script,
// reserved hosts, new-window policy). The window deletes itself when closed.
QWebEngineView* make_pos_window(App& app, const char* label, const QUrl& url, const QString& title);

// The till window's page-load handler: the zoom on every load start, the remote-support id on
// every load finished.
void connect_page_load(QWebEngineView* till);

// Runs the script in the page of the window with that label, when it exists; errors ignored.
void eval_in_window(App& app, const char* label, const QString& script);

// The browser profile of every window, kept in the application's own folder.
QWebEngineProfile* shell_profile();

}  // namespace brisko
