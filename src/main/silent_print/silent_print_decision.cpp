#include "main/silent_print/silent_print_decision.h"

#include <QString>
#include <future>
#include <memory>
#include <mutex>

#include "common/log.h"
#include "common/settings.h"
#include "common/thread_start.h"
#include "main/silent_print/default_printer_restore.h"
#include "printer/spooler.h"
#include "src/native/default_printer.h"

namespace brisko {

namespace {

// The default printer as the decision takes it, after what an earlier run left to put back: read
// on a thread of its own and waited for `wait` at most, so that a print system that does not
// answer cannot hold the first window up longer.
Expected<std::string> default_for_decision(std::chrono::milliseconds wait) {
    auto reading = std::make_shared<std::promise<Expected<std::string>>>();
    std::future<Expected<std::string>> result = reading->get_future();
    const bool started = start_detached_thread([reading] {
        put_back_left_behind_default_printer();
        const std::lock_guard lock(default_printer_lock());
        reading->set_value(read_default_printer());
    });
    if (!started) return read_default_printer();
    if (result.wait_for(wait) != std::future_status::ready) {
        return Failure{std::string(kNoAnswerText)};
    }
    return result.get();
}

// An empty name means there is no default printer: nothing to print to without asking.
bool looks_virtual(std::string_view name) {
    if (name.empty()) return true;
    const QString lowered =
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toLower();
    for (const std::string_view word : kVirtualPrinterWords) {
        if (lowered.contains(QLatin1String(word.data(), static_cast<qsizetype>(word.size())))) {
            return true;
        }
    }
    return false;
}

}  // namespace

SilentPrintDecision decide_silent_print_for(std::string_view default_printer,
                                            std::string_view print_mode) {
    bool silent = false;
    if (print_mode == "stil") {
        silent = true;
    } else if (print_mode == "auto") {
        silent = !looks_virtual(default_printer);
    }
    std::string line = "Printen: ";
    line += silent ? "stil" : "met printvenster";
    line += " (instelling ";
    line += print_mode;
    line += ", standaardprinter '";
    line += default_printer;
    line += "')";
    return {silent, std::move(line)};
}

bool decide_silent_print() {
    static const bool silent = [] {
        const Expected<std::string> reading = default_for_decision(kDecisionWait);
        if (!reading) write_log("Standaardprinter niet gelezen: " + reading.error());
        const std::string name = reading ? *reading : std::string();
        const SilentPrintDecision decision = decide_silent_print_for(name, print_mode());
        write_log(decision.log_line);
        return decision.silent;
    }();
    return silent;
}

}  // namespace brisko
