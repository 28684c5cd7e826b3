#pragma once

#include <QUrl>
#include <chrono>
#include <optional>
#include <string>

#include "main/silent_print/default_printer_restore.h"
#include "main/silent_print/print_request.h"

class QWebEnginePage;

namespace brisko {

// What a page's printing runs with: whether printing is silent in this process, and when a
// switched default printer comes back, after the print and at the latest.
struct PrintHostOptions {
    bool silent_print = false;
    std::chrono::milliseconds restore_after_switch = kRestoreAfterSwitch;
    std::chrono::milliseconds restore_after_print = kRestoreAfterPrint;
};

// A print request of `page`, from the address of its print navigation: handed to the page's
// print line (page_print_line.h), which refuses it at once or prints it and then answers the
// page. Nothing when the page has no print line. Returns at once. Event-loop thread.
void handle_print_request(QWebEnginePage& page, const QUrl& address);

// What a print request needs before its page is printed: the refusal reason, or nothing when the
// requested printer is now the default printer for the moment (its restore timed as `options`
// say). Waits for the print system: never on the event loop.
std::optional<std::string> prepare_print(const PrintRequest& request,
                                         const PrintHostOptions& options);

// The page has printed: the operator's default printer comes back after `delay`. The request
// number of the signal is not needed.
void handle_print_done(std::chrono::milliseconds delay = kRestoreAfterPrint);

}  // namespace brisko
