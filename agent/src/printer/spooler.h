#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The system's print spooler. The same two calls on every system, one file per system:
// printer_cups.cpp here, printer_win.cpp on Windows.

namespace brisko {

// The printer names, sorted for the till, or why they could not be read (kListFailedText, with
// the cause after a colon when one is known).
struct PrinterNames {
    std::vector<std::string> names;
    std::optional<std::string> error;
};

// Submits `data` unchanged as one raw job named kPrintJobName to `printer`: nothing when the
// spooler took the job, else the text of the step that failed (one of the texts below).
std::optional<std::string> print_raw(std::string_view printer, std::string_view data);

// The spooler's printers, blank names left out, sorted and deduplicated by sort_printer_names.
PrinterNames list_printers();

inline constexpr std::string_view kPrintJobName = "Brisko POS bon";

// The failure texts of a raw job and of the printer list; {name} is the printer as requested.
inline constexpr std::string_view kNoDataText = "geen data om te printen";
inline constexpr std::string_view kListFailedText = "kon printerlijst niet ophalen";
// The print system (the scheduler) gave no answer in time, or is not there to ask.
inline constexpr std::string_view kNoAnswerText = "printsysteem antwoordt niet";

inline std::string open_failed_text(std::string_view name) {
    return "kon printer '" + std::string(name) +
           "' niet openen — controleer of de naam exact klopt en de printer aan staat";
}
inline std::string job_failed_text(std::string_view name) {
    return "kon printtaak niet starten op '" + std::string(name) + "'";
}
inline std::string page_failed_text(std::string_view name) {
    return "kon pagina niet starten op '" + std::string(name) + "'";
}
inline std::string write_failed_text(std::string_view name) {
    return "kon niet naar printer '" + std::string(name) + "' schrijven";
}

}  // namespace brisko
