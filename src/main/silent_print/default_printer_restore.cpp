#include "main/silent_print/default_printer_restore.h"

#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include "common/log.h"
#include "src/native/default_printer.h"

namespace brisko {

void SavedDefaultPrinter::store(std::string name) {
    const std::lock_guard lock(mutex_);
    name_ = std::move(name);
}

std::optional<std::string> SavedDefaultPrinter::take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(name_, std::nullopt);
}

SavedDefaultPrinter& saved_default_printer() {
    static SavedDefaultPrinter saved;
    return saved;
}

void restore_default_printer() {
    const std::optional<std::string> name = saved_default_printer().take();
    if (!name || name->empty()) return;
    if (set_default_printer(*name)) write_log("Standaardprinter teruggezet: '" + *name + "'");
}

void restore_default_printer_after(std::chrono::milliseconds delay) {
    // The timers are never cancelled: each restores whatever is kept when it wakes, and a later
    // one usually finds nothing.
    try {
        std::thread([delay] {
            std::this_thread::sleep_for(delay);
            restore_default_printer();
        }).detach();
    } catch (const std::system_error&) {
        // The shell's rule for a thread that cannot start: stop at once.
        std::abort();
    }
}

}  // namespace brisko
