// A program that switches the default printer as a silent print does and then ends in one of the
// ways brisko-pos ends, calling around its event loop what brisko-pos calls around its own:
//
//     default_printer_probe PRINTER END
//
// END is "quit" (the tray's quit), "close" (the till window closes), "restart" (the print
// mode's restart, which starts "default_printer_probe - report"), or "wait" (until a signal ends
// it, or a kill). It prints "switched" once PRINTER is the default, and "ended CODE" after its
// event loop. Two more forms:
//
//     default_printer_probe - start    a start: makes the silent-print decision, prints
//                                      "decided", then "default NAME", and ends
//     default_printer_probe - report   writes the default printer's name into $PROBE_REPORT

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/file_io.h"
#include "common/thread_start.h"
#include "main/app.h"
#include "main/end_signals.h"
#include "main/silent_print/default_printer_restore.h"
#include "main/silent_print/default_printer_switch.h"
#include "main/silent_print/silent_print_decision.h"
#include "main/till_lifetime.h"
#include "src/main/tray/tray.h"
#include "src/native/default_printer.h"
#include "src/native/test_box_operator.h"

namespace {

void say(const std::string& line) {
    std::puts(line.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: default_printer_probe PRINTER END\n", stderr);
        return 2;
    }
    const std::string printer = argv[1];
    const std::string end = argv[2];
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (end == "report") {
        const char* report = std::getenv("PROBE_REPORT");
        return report && !brisko::replace_file(report, brisko::default_printer_name(),
                                               std::filesystem::perms(0644))
                   ? 0
                   : 3;
    }

    brisko::end_on_signals();
    brisko::start_detached_thread(brisko::put_back_left_behind_default_printer);
    if (end == "start") {
        brisko::decide_silent_print();
        say("decided");
        say("default " + brisko::default_printer_name());
        return 0;
    }

    brisko::App app;
    if (const auto refusal = brisko::switch_default_printer(printer, std::chrono::hours(1))) {
        say("refused " + *refusal);
        return 3;
    }
    say("switched");

    std::unique_ptr<brisko::Tray> tray;
    std::unique_ptr<brisko::testing::Operator> person;
    if (end == "quit" || end == "restart") {
        tray = brisko::make_tray(app, brisko::program_context({"-", "report"}));
        person = std::make_unique<brisko::testing::Operator>(QMessageBox::Yes);
        const char* item = end == "quit" ? "quit" : "print-auto";
        QTimer::singleShot(
            0, [&app, &tray, item] { brisko::on_menu_event(app, tray->context(), item); });
    } else if (end == "close") {
        auto* till = new QWidget;
        till->setAttribute(Qt::WA_DeleteOnClose);
        app.add_window("kassa", till);
        brisko::watch_till(app, till);
        till->show();
        QTimer::singleShot(0, till, &QWidget::close);
    }
    const int code = QApplication::exec();
    brisko::put_back_default_printer_before_end();
    say("ended " + std::to_string(code));
    return 0;
}
