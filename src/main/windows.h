#pragma once

#include "main/pos_window.h"
#include "main/window_placement.h"

class QUrl;
class QWebEngineView;
class QWidget;

namespace brisko {

class App;

// The till window ("kassa"); the pairing window instead while the PC is not paired.
void open_till(App& app);
// The till window showing `url`, registered and watched, not yet shown: its zoom is the
// settings' from the start.
QWebEngineView* make_till_window(App& app, const QUrl& url, const WindowPrinting& printing = {});
// The customer display ("display"), full screen on a second monitor when there is one.
void open_display(App& app);
// The pairing window ("activeren").
void open_activation(App& app);

}  // namespace brisko
