#include "main/silent_print/silent_print_decision.h"

#include <QString>
#include <mutex>

#include "common/log.h"
#include "common/settings.h"
#include "src/native/default_printer.h"

namespace brisko {

namespace {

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
        const std::string name = default_printer_name();
        const SilentPrintDecision decision = decide_silent_print_for(name, print_mode());
        write_log(decision.log_line);
        return decision.silent;
    }();
    return silent;
}

}  // namespace brisko
