#pragma once

#include <QPoint>
#include <cstddef>
#include <optional>
#include <vector>

class QScreen;
class QWidget;

namespace brisko {

class App;

struct Monitors {
    QScreen* primary = nullptr;
    QScreen* second = nullptr;
};
Monitors pick_monitors();

// Of the monitors' top-left corners, the first that differs from the primary one's.
std::optional<std::size_t> second_monitor(QPoint primary, const std::vector<QPoint>& all);

// Gives the window the whole monitor (when given), then makes it full screen, shown, in front
// and focused.
void place_fullscreen(QWidget* window, QScreen* monitor);

// The customer display full screen on `monitor`, and the focus back with the till, also when
// the window manager gives it to the display as it appears.
void place_display_fullscreen(App& app, QWidget* display, QScreen* monitor);

// As monitors come and go, keeps the till full screen and in front on the primary monitor, and a
// full-screen customer display on the second when there is one. For as long as `till` lives.
void follow_monitors(App& app, QWidget* till);

}  // namespace brisko
