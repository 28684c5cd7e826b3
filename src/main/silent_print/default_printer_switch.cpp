#include "main/silent_print/default_printer_switch.h"

#include <utility>

#include "main/silent_print/default_printer_restore.h"
#include "main/silent_print/print_request.h"
#include "src/native/default_printer.h"

namespace brisko {

std::optional<std::string> switch_default_printer(const std::string& wanted,
                                                  std::chrono::milliseconds restore_after) {
    if (same_printer(wanted, default_printer_name())) return std::nullopt;
    // A name still kept from an earlier request is the operator's own: it goes back first, so
    // that the reading below is what the operator had.
    restore_default_printer();
    std::string operators_default = default_printer_name();
    if (!set_default_printer(wanted)) return std::string(kPrinterUnknown);
    saved_default_printer().store(std::move(operators_default));
    restore_default_printer_after(restore_after);
    return std::nullopt;
}

}  // namespace brisko
