#include "main/silent_print/print_host.h"

#include <QString>
#include <QWebEngineView>

#include "common/log.h"
#include "main/app.h"
#include "main/pos_window.h"
#include "main/silent_print/default_printer_switch.h"
#include "main/silent_print/kiosk_printing.h"
#include "main/silent_print/print_request.h"
#include "main/silent_print/silent_print_decision.h"

namespace brisko {

namespace {

void answer_page(App& app, const std::string& label, const std::string& script) {
    eval_in_window(app, label.c_str(), QString::fromStdString(script));
}

}  // namespace

std::optional<std::string> handle_print_request(App& app, const std::string& label,
                                                const QUrl& address,
                                                const PrintHostOptions& options) {
    const PrintRequest request = read_print_request(address);
    std::optional<std::string> refusal;
    if (const auto early = early_refusal(request, options.silent_print)) {
        refusal = std::string(*early);
    } else {
        refusal = switch_default_printer(request.printer_name(), options.restore_after_switch);
    }
    if (refusal) {
        write_log(refusal_log_line(request, *refusal));
        answer_page(app, label, print_fail_script(request.id));
        return refusal;
    }
    write_log(print_log_line(request));
    // The page calls window.print(), which goes to the requested printer (see kiosk_printing.h),
    // then signals print-done.
    if (auto* view = qobject_cast<QWebEngineView*>(app.window(label))) {
        print_next_page_to(view, request.printer_name());
    }
    answer_page(app, label, print_run_script(request.id));
    return std::nullopt;
}

void handle_print_request(App& app, const std::string& label, const QUrl& address) {
    handle_print_request(app, label, address, {.silent_print = decide_silent_print()});
}

void handle_print_done(std::chrono::milliseconds delay) {
    restore_default_printer_after(delay);
}

}  // namespace brisko
