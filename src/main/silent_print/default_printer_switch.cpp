#include "main/silent_print/default_printer_switch.h"

#include <mutex>
#include <utility>

#include "main/silent_print/default_printer_record.h"
#include "main/silent_print/default_printer_restore.h"
#include "main/silent_print/print_request.h"
#include "printer/cups_connection.h"
#include "printer/spooler.h"
#include "src/native/default_printer.h"

namespace brisko {

std::optional<std::string> switch_default_printer(const std::string& wanted,
                                                  std::chrono::milliseconds restore_after) {
    std::unique_lock lock(default_printer_lock(), std::defer_lock);
    // Whoever holds it waits for the print system, which then does not answer us either.
    if (!lock.try_lock_for(kCupsQuestionLimit)) return std::string(kNoAnswerText);
    if (default_printer_ending()) return std::string(kProgramEnding);

    const Expected<std::string> current = read_default_printer();
    if (!current) return current.error();
    if (same_printer(wanted, *current)) return std::nullopt;
    // A name still kept from an earlier request is the operator's own: it goes back first, so
    // that the reading below is what the operator had.
    if (restore_default_printer_locked() == DefaultChange::no_answer) {
        return std::string(kNoAnswerText);
    }
    std::string own = own_default_printer();
    // Kept before the switch, so that no end of the program can come between the two.
    keep_pending_default({own, wanted});
    saved_default_printer().store(std::move(own));
    switch (make_default_printer(wanted)) {
        case DefaultChange::done:
            restore_default_printer_after(restore_after);
            return std::nullopt;
        case DefaultChange::refused:
            saved_default_printer().take();
            forget_pending_default();
            return std::string(kPrinterUnknown);
        case DefaultChange::no_answer:
            // It may have taken the switch all the same: the operator's own goes back once the
            // print system answers.
            restore_default_printer_after(kRestoreRetry);
            break;
    }
    return std::string(kNoAnswerText);
}

}  // namespace brisko
