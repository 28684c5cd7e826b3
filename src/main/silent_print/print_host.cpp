/*
 * Hands a page's print navigation to the page's print line, and decides before a print whether the
 * request is refused or its printer is made the default for now. Once the page has printed, it
 * schedules the operator's default printer to come back.
 */
#include "main/silent_print/print_host.h"

#include "main/silent_print/default_printer_switch.h"
#include "main/silent_print/page_print_line.h"

namespace brisko {

void handle_print_request(QWebEnginePage& page, const QUrl& address) {
    if (PagePrintLine* line = PagePrintLine::of(page)) line->ask(read_print_request(address));
}

std::optional<std::string> prepare_print(const PrintRequest& request,
                                         const PrintHostOptions& options) {
    if (const auto early = early_refusal(request, options.silent_print)) {
        return std::string(*early);
    }
    // Past the early checks, the result is whatever the switch reports: nothing when the requested
    // printer is now the default, or its refusal reason.
    return switch_default_printer(request.printer_name(), options.restore_after_switch);
}

void handle_print_done(std::chrono::milliseconds delay) {
    restore_default_printer_after(delay);
}

}  // namespace brisko
