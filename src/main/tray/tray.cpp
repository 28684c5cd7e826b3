/*
 * Builds the notification-area icon and its menu from the menu model, and carries out what the
 * operator picks there. The constructor mirrors the model into Qt actions, stores the zoom and
 * print actions in the application's shared lists under their mutexes, and connects every action
 * to on_menu_event. on_menu_event turns the id into a command variant and dispatches it. Zoom and
 * print changes write the settings file first and then re-mark those lists. Anything that reaches
 * beyond the application goes through a TrayContext function that is checked before each call, so
 * an empty one does nothing; a print change may lead to a restart that releases the instance name,
 * starts the program, and then either exits or takes the name back.
 */
#include "src/main/tray/tray.h"

#include <QAction>
#include <QApplication>
#include <map>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "common/config.h"
#include "common/data_dir.h"
#include "common/log.h"
#include "common/settings.h"
#include "main/app.h"
#include "main/command_line.h"
#include "main/pdf/save_window_pdf.h"
#include "main/silent_print/default_printer_restore.h"
#include "main/support_shell.h"
#include "main/update_host.h"
#include "main/windows.h"
#include "opi/routes/services.h"
#include "src/main/tray/about_text.h"
#include "src/native/dialog_owner.h"
#include "src/native/message_box.h"
#include "src/native/shell_open.h"
#include "support/process.h"
#include "support/remote_help.h"
#include "support/remote_support_id.h"
#include "support/touch_keyboard.h"

namespace brisko {

namespace {

// Label under which app.window finds the till view; the zoom, the PDF save and its presence check
// all use it.
constexpr const char* kTill = "kassa";
// Title of every message box this file shows itself.
constexpr std::string_view kBoxTitle = "Brisko POS";

using ActionsById = std::map<std::string, QAction*>;

// Adds the model's entries to `menu`, noting every item's action under its id.
void mirror(QMenu& menu, const std::vector<MenuEntry>& entries, ActionsById& actions) {
    // Submenu items land in the same flat map as top-level ones; an id that occurs twice keeps
    // only the action added last.
    for (const MenuEntry& entry : entries) {
        const QString label = QString::fromStdString(entry.label);
        switch (entry.kind) {
            case EntryKind::separator:
                menu.addSeparator();
                break;
            case EntryKind::submenu:
                // Recurses into the new submenu that addMenu returns, so nesting of any depth is
                // mirrored.
                mirror(*menu.addMenu(label), entry.entries, actions);
                break;
            case EntryKind::item:
            case EntryKind::check: {
                QAction* action = menu.addAction(label);
                action->setObjectName(QString::fromStdString(entry.id));
                // Only check entries are checkable; a plain item given checked=true is still
                // marked by setChecked only if checkable, so it shows no mark.
                action->setCheckable(entry.kind == EntryKind::check);
                action->setChecked(entry.checked);
                actions[entry.id] = action;
                break;
            }
        }
    }
}

// Works for both lists: zoom items are keyed by percent, print items by id string. The state's
// mutex is held for the whole pass, and null actions are skipped.
template <class Items, class Checked>
void set_marks(Items& state, Checked checked) {
    const std::lock_guard lock(state.mutex);
    for (auto& [key, action] : state.items) {
        if (action) action->setChecked(checked(key));
    }
}

// A missing till takes the setting at its next page load. Through the view's property, so that
// the zoom does not need a browser engine to be decided.
void set_till_zoom(App& app, double zoom) {
    // With no till window nothing is set here.
    if (QWidget* till = app.window(kTill)) till->setProperty(kZoomProperty, zoom);
}

// The box is parented to first_existing_window; `warning` picks the warning icon instead of the
// information one.
void show_box(App& app, std::string_view title, const LocalText& text, bool warning) {
    show_message(first_existing_window(app), title, localized(text), warning);
}

void save_pdf(App& app, const TrayContext& context) {
    // Without the till there is nothing to save, so the operator gets an information box and no
    // PDF is attempted.
    if (app.window(kTill) == nullptr) {
        show_box(app, kBoxTitle, kPdfNeedsTill, false);
        return;
    }
    if (context.save_window_pdf) context.save_window_pdf(app, kTill);
}

void change_zoom(App& app, std::uint32_t percent) {
    // The menu's percent becomes the stored factor, e.g. 110 becomes 1.1.
    const double zoom = percent / 100.0;
    set_setting("zoom", zoom);
    set_till_zoom(app, zoom);
    // The marks follow the file: when it could not be written they stay on the stored value.
    const std::uint32_t current = zoom_percent(zoom_factor());
    set_marks(app.zoom_items(), [&](std::uint32_t item) { return zoom_checked(item, current); });
    // Logs the percent as chosen, also when it is out of range.
    write_log("Grootte kassa: " + std::to_string(percent) + "%");
}

// The silent-print decision is made once per process, so a new mode needs a new process.
void restart(const TrayContext& context) {
    // The new program reads the default printer as it starts: the operator's own must be back.
    put_back_default_printer_now();
    // The name is freed before the start so that the new program does not find a running first
    // instance.
    if (context.release_instance) context.release_instance();
    QStringList arguments;
    for (const std::string& argument : context.arguments) {
        arguments << QString::fromStdString(argument);
    }
    // An empty start_program counts as a failed start.
    const bool started = context.start_program &&
                         context.start_program(QCoreApplication::applicationFilePath(), arguments);
    if (!started) {
        // Better a running till without the new mode than no till at all, and still the one
        // that later launches reach.
        if (context.take_back_instance) context.take_back_instance();
        // Reached with the tray icon still shown and this process still running.
        write_log("Herstarten mislukt.");
        return;
    }
    // The icon is hidden before the event loop ends, so it does not linger next to the new
    // program's icon.
    if (context.remove_tray_icon) context.remove_tray_icon();
    if (context.exit_program) context.exit_program(0);
}

void change_print_mode(App& app, const TrayContext& context, const std::string& mode) {
    // The mode is stored before any question, so it holds even when the operator declines the
    // restart.
    set_setting("printen", mode);
    // The item id for the mode: the prefix followed by the mode, the same form as the keys in
    // print_items.
    const std::string chosen = std::string(kPrintIdPrefix) + mode;
    // Unlike zoom, the mark follows the choice and not the file, so a failed write still moves it.
    set_marks(app.print_items(),
              [&](const std::string& item) { return print_checked(item, chosen); });
    write_log("Printinstelling: " + mode);
    // During a payment the mode is stored but neither question nor restart comes, so the payment
    // is not cut off.
    if (payment_in_progress(app.services())) return;
    if (ask_yes_no(first_existing_window(app), kBoxTitle, localized(kRestartQuestion))) {
        restart(context);
    }
}

void show_about(App& app, const TrayContext& context) {
    const bool french = is_french_ui();
    const auto config = load_config();
    // No loadable config gives no store id; a config with an empty store_id gives an empty string,
    // which about_text receives as such.
    const std::optional<std::string> store_id =
        config ? std::optional<std::string>(config->store_id) : std::nullopt;
    // An empty function gives an empty remote id.
    const std::string remote_id = context.remote_support_id ? context.remote_support_id() : "";
    show_message(first_existing_window(app), about_title(french),
                 about_text(french, store_id, remote_id), false);
}

void quit(App& app, const TrayContext& context) {
    // refuse_during_payment tells the operator and reports true while a payment runs; then nothing
    // ends.
    if (refuse_during_payment(app)) return;
    if (context.exit_program) context.exit_program(0);
}

// A thread that cannot start ends the process at once, as any std::thread failure does.
void run_detached(App& app, const std::function<void(App&)>& body) {
    // An empty body starts no thread. `app` goes by reference, so it must outlive the detached
    // thread.
    if (body) std::thread(body, std::ref(app)).detach();
}

}  // namespace

// Wires the real program's functions; release_instance and take_back_instance stay empty here, and
// remove_tray_icon is filled by the Tray constructor.
TrayContext program_context(std::vector<std::string> arguments) {
    TrayContext context;
    context.arguments = std::move(arguments);
    // The new shell outlives this one: it takes nothing of ours along beyond the standard
    // streams, none of the engine's sockets or the profile's files.
    context.start_program = [](const QString& program, const QStringList& program_arguments) {
        std::vector<std::string> arguments;
        for (const QString& argument : program_arguments)
            arguments.push_back(argument.toStdString());
        // start_detached's result is negated, so it counts as started only when that result is
        // false.
        return !start_detached(program.toStdString(), arguments);
    };
    // Ends the event loop; the program ends when the loop returns.
    context.exit_program = [](int code) { QCoreApplication::exit(code); };
    // Both update starters get the exit function so that an update can end this program.
    context.start_update_check = update_check_starter(context.exit_program);
    context.delayed_update_check = delayed_update_starter(context.exit_program);
    context.save_window_pdf = [](App& app, std::string_view label) {
        save_window_pdf(app, std::string(label));
    };
    context.enable_touch_keyboard = [] { enable_touch_keyboard(); };
    context.remote_help = [](App& app) { remote_help(support_shell(app)); };
    context.remote_support_id = [] { return remote_support_id(); };
    return context;
}

Tray::Tray(App& app, TrayContext context)
    : context_(std::move(context)), menu_(std::make_unique<QMenu>()) {
    // The menu shows the language, zoom and print mode as they are at construction; later changes
    // only move the marks.
    const std::vector<MenuEntry> model = tray_menu(is_french_ui(), zoom_factor(), print_mode());
    ActionsById actions;
    mirror(*menu_, model, actions);
    {
        // The lists are cleared and refilled under their mutex. actions.at throws if the model
        // lacks an id for a zoom percent or a print choice.
        const std::lock_guard lock(app.zoom_items().mutex);
        auto& items = app.zoom_items().items;
        items.clear();
        for (const std::uint32_t percent : kZoomPercents) {
            items.emplace_back(percent, actions.at(zoom_id(percent)));
        }
    }
    {
        const std::lock_guard lock(app.print_items().mutex);
        auto& items = app.print_items().items;
        items.clear();
        for (const PrintChoice& choice : kPrintChoices) {
            items.emplace_back(std::string(choice.id), actions.at(std::string(choice.id)));
        }
    }
    for (const auto& [id, action] : actions) {
        // menu_ is the receiver, so each connection ends with the menu. The lambda reads context_
        // when it runs, so remove_tray_icon set below is seen too.
        QObject::connect(action, &QAction::triggered, menu_.get(),
                         [&app, this, id] { on_menu_event(app, context_, id); });
    }

    icon_.setObjectName(QStringLiteral("tray"));
    icon_.setToolTip(QString::fromUtf8(kProductName.data(), kProductName.size()));
    // A null window icon would be passed on unchanged, so the icon is set only when the
    // application has one.
    if (!QApplication::windowIcon().isNull()) icon_.setIcon(QApplication::windowIcon());
    icon_.setContextMenu(menu_.get());
    QObject::connect(
        &icon_, &QSystemTrayIcon::activated, &icon_,
        [&app](QSystemTrayIcon::ActivationReason reason) { on_tray_icon_event(app, reason); });
    // Set here because it needs this tray's own icon; restart calls it through context_.
    context_.remove_tray_icon = [this] { icon_.hide(); };
    icon_.show();
}

std::unique_ptr<Tray> make_tray(App& app, TrayContext context) {
    return std::make_unique<Tray>(app, std::move(context));
}

std::unique_ptr<Tray> setup(App& app, TrayContext context) {
    auto tray = make_tray(app, std::move(context));
    // Order of set-up: the tray first, then the touch keyboard, then the command line, then the
    // delayed update check on its own thread.
    if (tray->context().enable_touch_keyboard) tray->context().enable_touch_keyboard();
    handle_args(app, tray->context().arguments);
    run_detached(app, tray->context().delayed_update_check);
    return tray;
}

void on_menu_event(App& app, const TrayContext& context, std::string_view id) {
    // menu_command turns the id into a variant; an alternative that matches none of the branches,
    // as for ids of no command, does nothing.
    std::visit(
        [&](const auto& command) {
            using Command = std::decay_t<decltype(command)>;
            if constexpr (std::is_same_v<Command, OpenTillCommand>) {
                open_till(app);
            } else if constexpr (std::is_same_v<Command, OpenDisplayCommand>) {
                open_display(app);
            } else if constexpr (std::is_same_v<Command, SavePdfCommand>) {
                save_pdf(app, context);
            } else if constexpr (std::is_same_v<Command, ZoomCommand>) {
                change_zoom(app, command.percent);
            } else if constexpr (std::is_same_v<Command, PrintModeCommand>) {
                change_print_mode(app, context, command.mode);
            } else if constexpr (std::is_same_v<Command, SupportCommand>) {
                // Each choice starts a new detached thread, so the event loop does not wait for
                // remote help.
                run_detached(app, context.remote_help);
            } else if constexpr (std::is_same_v<Command, UpdateCommand>) {
                // true marks the check as started by the operator.
                if (context.start_update_check) context.start_update_check(app, true);
            } else if constexpr (std::is_same_v<Command, LogCommand>) {
                // Opens the log path even if no log has been written yet.
                shell_open((data_dir() / "log.txt").string());
            } else if constexpr (std::is_same_v<Command, AboutCommand>) {
                show_about(app, context);
            } else if constexpr (std::is_same_v<Command, QuitCommand>) {
                quit(app, context);
            }
        },
        menu_command(id));
}

void on_tray_icon_event(App& app, QSystemTrayIcon::ActivationReason reason) {
    // Only Trigger opens the till; Context, DoubleClick, MiddleClick and Unknown are ignored.
    if (reason == QSystemTrayIcon::Trigger) open_till(app);
}

}  // namespace brisko
