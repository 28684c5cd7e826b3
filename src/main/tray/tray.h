#pragma once

#include <QMenu>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "main/payment_guard.h"
#include "src/main/tray/menu_model.h"
#include "src/native/language.h"

// The notification-area icon with its menu, the set-up routine that makes it, and the commands of
// the menu. All of it runs on the event-loop thread.

namespace brisko {

class App;

inline constexpr LocalText kPdfNeedsTill{
    "Open eerst de kassa en het scherm dat je wilt opslaan (bijv. de bon of het rapport).",
    "Ouvrez d'abord la caisse et l'écran à enregistrer (ticket ou rapport)."};
inline constexpr LocalText kRestartQuestion{
    "De printinstelling gaat in na het herstarten van Brisko POS. Nu herstarten?",
    "Le réglage d'impression s'applique après le redémarrage de Brisko POS. Redémarrer "
    "maintenant ?"};

// The till view's zoom, as its property (QWebEngineView::zoomFactor).
inline constexpr const char* kZoomProperty = "zoomFactor";

// What the tray reaches beyond the application handle. Empty functions do nothing; the defaults
// are the real program's.
struct TrayContext {
    // This process's command-line arguments without the program path: dispatched at set-up and
    // given again to a restarted program.
    std::vector<std::string> arguments;

    std::function<void()> enable_touch_keyboard;
    std::function<void(App&)> delayed_update_check;  // runs on its own thread
    std::function<void(App&)> remote_help;           // runs on its own thread
    std::function<void(App&, bool interactive)> start_update_check;
    std::function<std::string()> remote_support_id;
    std::function<void(App&, std::string_view label)> save_window_pdf;

    // Frees the single-instance name so that a restarted program becomes the first instance.
    std::function<void()> release_instance;
    // Takes the name back when the restarted program did not start.
    std::function<void()> take_back_instance;
    // Starts a program detached from this one; true when it started.
    std::function<bool(const QString& program, const QStringList& arguments)> start_program;
    // Ends the event loop, and with it the program, with this exit code.
    std::function<void(int code)> exit_program;
    // Takes the icon off the tray before a restart; the tray sets it itself.
    std::function<void()> remove_tray_icon;
};

// The real program's way of starting a program, of ending this one and of saving a PDF.
TrayContext program_context(std::vector<std::string> arguments);

// The tray icon with its menu, built from the menu model; lives as long as the program.
class Tray {
  public:
    Tray(App& app, TrayContext context);
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    QSystemTrayIcon& icon() { return icon_; }
    QMenu& menu() { return *menu_; }
    const TrayContext& context() const { return context_; }

  private:
    TrayContext context_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon icon_;  // after the menu: it goes first
};

// Steps 1 to 5 of set-up: the menu from the current zoom and print mode in the operator's
// language now, the zoom and print items in the application's states, the icon shown.
std::unique_ptr<Tray> make_tray(App& app, TrayContext context);

// The set-up routine: the tray, the touch keyboard, the command line, the delayed update check.
// Qt reports no failure while building menus or the icon, so there is no error to return.
std::unique_ptr<Tray> setup(App& app, TrayContext context);

// Carries out the command of the chosen menu entry; ids of no command are ignored.
void on_menu_event(App& app, const TrayContext& context, std::string_view id);

// A left click on the icon (its release: Qt's Trigger) opens the till; anything else does nothing.
void on_tray_icon_event(App& app, QSystemTrayIcon::ActivationReason reason);

}  // namespace brisko
