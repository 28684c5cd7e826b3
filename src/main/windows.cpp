/*
 * Opens the till, customer display and pairing windows, each registered in App under a name. Each
 * open function first looks for its window by name, so a repeated call brings the existing window
 * back instead of making a second one. open_till loads the configuration and falls back to pairing
 * when there is none. Otherwise it starts the services, places the till full screen on the primary
 * monitor, follows monitor changes and opens the display when a second monitor exists.
 * open_display builds its address from the same configuration and goes full screen on the second
 * monitor, or opens as a centred window when there is only one.
 */
#include "main/windows.h"

#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QWebEngineView>

#include "common/config.h"
#include "common/log.h"
#include "common/settings.h"
#include "main/activation_window.h"
#include "main/app.h"
#include "main/pos_window.h"
#include "main/service_start.h"
#include "main/till_lifetime.h"
#include "main/window_placement.h"
#include "native/language.h"

namespace brisko {

namespace {

constexpr const char* kTill = "kassa";
constexpr const char* kDisplay = "display";

std::optional<QUrl> absolute_url(const std::string& text) {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    // Refuses text that fails strict parsing or has no scheme, such as "kassa/", so only an
    // absolute address reaches the window.
    if (!url.isValid() || url.isRelative()) return std::nullopt;
    return url;
}

}  // namespace

QWebEngineView* make_till_window(App& app, const QUrl& url, const WindowPrinting& printing) {
    QWebEngineView* till = make_pos_window(app, kTill, url, "Brisko POS", printing);
    // The size used outside full screen; open_till covers the monitor afterwards.
    till->resize(1280, 800);
    till->setWindowFlag(Qt::FramelessWindowHint);
    connect_page_load(till);
    till->setZoomFactor(zoom_factor());
    app.add_window(kTill, till);
    watch_till(app, till);
    return till;
}

void open_till(App& app) {
    if (QWidget* till = app.window(kTill)) {
        // Only the minimised state goes: showNormal() would leave full screen as well.
        till->setWindowState(till->windowState() & ~Qt::WindowMinimized);
        till->show();
        till->raise();
        till->activateWindow();
        return;
    }
    const auto config = load_config();
    if (!config) {
        open_activation(app);
        return;
    }
    // Services start before the address is checked, so an unusable kassa_url returns with the
    // services started and no till window.
    start_services(app, *config);
    const auto url = absolute_url(till_base_url(config->kassa_url) + "/");
    if (!url) return;
    const Monitors monitors = pick_monitors();
    QWebEngineView* till = make_till_window(app, *url);
    place_fullscreen(till, monitors.primary);
    follow_monitors(app, till);
    // The display opens only with a second monitor here; open_display is also callable on its own,
    // with one monitor.
    if (monitors.second != nullptr) open_display(app);
    write_log("Kassa geopend.");
}

void open_display(App& app) {
    if (QWidget* display = app.window(kDisplay)) {
        display->show();
        return;
    }
    const auto config = load_config();
    if (!config) return;
    const auto url =
        absolute_url(till_base_url(config->kassa_url) + "/?display=1&store=" + config->store_id);
    if (!url) return;
    const Monitors monitors = pick_monitors();
    const char* title = is_french_ui() ? "Brisko Écran client" : "Brisko Klantdisplay";
    QWebEngineView* display = make_pos_window(app, kDisplay, *url, title);
    app.add_window(kDisplay, display);
    // Frameless and shown without activation, so the till keeps the focus when the display
    // appears.
    if (monitors.second != nullptr) {
        display->setWindowFlag(Qt::FramelessWindowHint);
        display->setAttribute(Qt::WA_ShowWithoutActivating);
        place_display_fullscreen(app, display, monitors.second);
    } else {
        display->resize(1024, 640);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            // Centres the window: on a 1920x1080 free area at 0,0 the centre is (959,539), the
            // window's centre is (511,319), so it moves to (448,220).
            display->move(screen->availableGeometry().center() - display->rect().center());
        }
        display->show();
    }
}

void open_activation(App& app) {
    // An existing pairing window is only activated, not shown again.
    if (QWidget* pairing = app.window("activeren")) {
        pairing->activateWindow();
        return;
    }
    QWidget* pairing = make_activation_window(app);
    app.add_window("activeren", pairing);
    pairing->show();
}

}  // namespace brisko
