// Brisko POS: the desktop shell of the hosted till.

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <string>
#include <vector>

#include "common/log.h"
#include "main/app.h"
#include "main/command_line.h"
#include "main/single_instance.h"
#include "main/start_line.h"
#include "main/tray/tray.h"

namespace {

std::vector<std::string> arguments_of(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = arguments_of(argc, argv);
    brisko::write_log(brisko::start_line(arguments));

    QApplication::setApplicationName(QStringLiteral(BRISKO_PRODUCT));
    QApplication::setOrganizationDomain(QStringLiteral(BRISKO_APP_IDENTIFIER));
    QApplication::setApplicationVersion(QStringLiteral(BRISKO_VERSION));
    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/128x128.png")));

    std::vector<std::string> whole_command_line(argv, argv + argc);
    if (brisko::SingleInstance::hand_over(whole_command_line)) return 0;

    // Silent printing is decided when the first window is built or the first print request
    // comes (shell_profile), not here: a background start may come before the printers are set.
    brisko::App app;
    brisko::SingleInstance guard;
    guard.listen(
        [&app](const std::vector<std::string>& forwarded) { brisko::handle_args(app, forwarded); });
    brisko::TrayContext context = brisko::program_context(arguments);
    context.release_instance = [&guard] { guard.release(); };
    const auto tray = brisko::setup(app, std::move(context));
    return application.exec();
}
