#pragma once

#include <QUrl>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "main/silent_print/default_printer_restore.h"

namespace brisko {

class App;

// What a print request runs with: whether printing is silent in this process, and when a
// switched default printer comes back without a print-done signal.
struct PrintHostOptions {
    bool silent_print = false;
    std::chrono::milliseconds restore_after_switch = kRestoreAfterSwitch;
};

// A print request of the page in the window `label`, from the address of its print navigation:
// makes the requested printer the default for the moment and tells the page to print (the print
// goes to that printer), or tells it to print by itself. Logs either way. Gives the refusal reason,
// nothing when the page prints. Event-loop thread.
std::optional<std::string> handle_print_request(App& app, const std::string& label,
                                                const QUrl& address,
                                                const PrintHostOptions& options);

// The same with this process's silent-print decision.
void handle_print_request(App& app, const std::string& label, const QUrl& address);

// The page has printed: the operator's default printer comes back after `delay`. The request
// number of the signal is not needed.
void handle_print_done(std::chrono::milliseconds delay = kRestoreAfterPrint);

}  // namespace brisko
