#include "main/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "main/app.h"
#include "src/native/box_line.h"

namespace brisko {

namespace {

constexpr const char* kTill = "kassa";
constexpr const char* kDisplay = "display";

// A box open in front of the till keeps the focus: the till's input waits for its answer.
void open_box_to_front() {
    if (QMessageBox* box = BoxLine::of_application().open_box()) bring_to_front(*box);
}

void give_focus_to_till(App& app) {
    if (QWidget* till = app.window(kTill)) till->activateWindow();
    open_box_to_front();
}

// A window manager may focus the customer display as it appears, after the till asked for the
// focus: the display's first activation hands it back.
class FocusBackToTill : public QObject {
  public:
    FocusBackToTill(App& app, QWidget* display) : QObject(display), app_(app) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate) {
            give_focus_to_till(app_);
            watched->removeEventFilter(this);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    App& app_;
};

// The whole monitor: a window that reaches into the next monitor is made full screen on
// whichever one the window manager picks.
void cover(QWidget* window, QScreen* monitor) {
    window->setGeometry(monitor->geometry());
    if (window->windowHandle() != nullptr) window->windowHandle()->setScreen(monitor);
}

void follow(App& app) {
    QWidget* till = app.window(kTill);
    if (till == nullptr) return;
    const Monitors monitors = pick_monitors();
    QWidget* display = app.window(kDisplay);
    // Only a display that was made full screen follows: one opened as a window stays where the
    // operator put it.
    if (display != nullptr && display->isFullScreen() && monitors.second != nullptr) {
        cover(display, monitors.second);
        display->showFullScreen();
    }
    place_fullscreen(till, monitors.primary);
    open_box_to_front();
}

}  // namespace

std::optional<std::size_t> second_monitor(QPoint primary, const std::vector<QPoint>& all) {
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] != primary) return i;
    }
    return std::nullopt;
}

Monitors pick_monitors() {
    Monitors monitors;
    monitors.primary = QGuiApplication::primaryScreen();
    if (monitors.primary == nullptr) return monitors;
    const auto screens = QGuiApplication::screens();
    std::vector<QPoint> corners;
    for (QScreen* screen : screens) corners.push_back(screen->geometry().topLeft());
    if (const auto index = second_monitor(monitors.primary->geometry().topLeft(), corners)) {
        monitors.second = screens[static_cast<qsizetype>(*index)];
    }
    return monitors;
}

void place_fullscreen(QWidget* window, QScreen* monitor) {
    if (monitor != nullptr) cover(window, monitor);
    window->showFullScreen();
    window->raise();
    window->activateWindow();
    window->setFocus();
}

void place_display_fullscreen(App& app, QWidget* display, QScreen* monitor) {
    cover(display, monitor);
    display->installEventFilter(new FocusBackToTill(app, display));
    display->showFullScreen();
    give_focus_to_till(app);
}

void follow_monitors(App& app, QWidget* till) {
    // Queued: while a monitor is being taken away, it may still be in the list.
    const auto again = [&app] { follow(app); };
    QObject::connect(qApp, &QGuiApplication::screenAdded, till, again, Qt::QueuedConnection);
    QObject::connect(qApp, &QGuiApplication::screenRemoved, till, again, Qt::QueuedConnection);
    QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, till, again,
                     Qt::QueuedConnection);
}

}  // namespace brisko
