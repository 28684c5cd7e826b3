#pragma once

#include <QPoint>
#include <optional>
#include <vector>

#include "main/pos_window.h"

class QScreen;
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

struct Monitors {
    QScreen* primary = nullptr;
    QScreen* second = nullptr;
};
Monitors pick_monitors();

// Of the monitors' top-left corners, the first that differs from the primary one's.
std::optional<std::size_t> second_monitor(QPoint primary, const std::vector<QPoint>& all);

// Moves the window onto the monitor (when given), then full screen, shown and focused.
void place_fullscreen(QWidget* window, QScreen* monitor);

}  // namespace brisko
