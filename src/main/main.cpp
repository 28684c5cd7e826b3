// Brisko POS: the desktop shell of the hosted till.

#include <QApplication>
#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/thread_start.h"
#include "main/app.h"
#include "main/command_line.h"
#include "main/end_signals.h"
#include "main/instance_lock.h"
#include "main/pdf/page_pdf_line.h"
#include "main/silent_print/default_printer_restore.h"
#include "main/single_instance.h"
#include "main/start_line.h"
#include "main/tray/tray.h"

namespace {

std::vector<std::string> arguments_of(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

// Windows still open when the program ends go before the browser engine's profile, which the
// application object takes with it.
void delete_open_windows() {
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->parentWidget() == nullptr) windows.emplace_back(window);
    }
    for (const QPointer<QWidget>& window : windows) delete window.data();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = arguments_of(argc, argv);
    brisko::write_log(brisko::start_line(arguments));

    QApplication::setApplicationName(QStringLiteral(BRISKO_PRODUCT));
    QApplication::setOrganizationDomain(QStringLiteral(BRISKO_APP_IDENTIFIER));
    QApplication::setApplicationVersion(QStringLiteral(BRISKO_VERSION));
    QApplication application(argc, argv);
    // The program ends where it is told to (the till closing, the tray's quit, a restart), never
    // because its last window closed: a background process has no window at all.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/128x128.png")));
    brisko::end_on_signals();

    const auto folder = brisko::guard_folder();
    brisko::SingleInstance guard(folder ? *folder : std::filesystem::path());
    switch (guard.claim(std::vector<std::string>(argv, argv + argc))) {
        case brisko::SingleInstance::Claim::handed_over:
            return 0;
        case brisko::SingleInstance::Claim::alone:
            std::fprintf(stderr, "Brisko POS: %s\n",
                         (folder ? guard.problem() : folder.error()).c_str());
            break;
        case brisko::SingleInstance::Claim::first:
            break;
    }

    // A default printer that an earlier run could not put back (killed, or the print system did
    // not answer at its end) goes back now.
    brisko::start_detached_thread(brisko::put_back_left_behind_default_printer);
    // Silent printing is decided when the first window is built or the first print request
    // comes (shell_profile), not here: a background start may come before the printers are set.
    brisko::App app;
    guard.on_command_line(
        [&app](const std::vector<std::string>& forwarded) { brisko::handle_args(app, forwarded); });
    brisko::TrayContext context = brisko::program_context(arguments);
    context.release_instance = [&guard] { guard.release(); };
    context.take_back_instance = [&guard] { guard.take_back(); };
    auto tray = brisko::setup(app, std::move(context));
    const int code = QApplication::exec();
    brisko::put_back_default_printer_before_end();
    tray.reset();  // first: its menu is a window of its own
    // A window whose page the engine is still making a PDF of goes once the engine is done.
    brisko::wait_for_page_pdfs(std::chrono::seconds(30));
    delete_open_windows();
    return code;
}
