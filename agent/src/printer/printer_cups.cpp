// The spooler on Linux: the destinations of the CUPS server that CUPS_SERVER (or the client
// configuration) names.

#include <cups/cups.h>

#include <string>
#include <utility>

#include "printer/cups_connection.h"
#include "printer/cups_job.h"
#include "printer/printer_list.h"
#include "printer/spooler.h"

namespace brisko {

namespace {

// The array cupsGetDests2 fills, freed with its count.
class DestList {
  public:
    explicit DestList(http_t* http) { count_ = cupsGetDests2(http, &dests_); }
    ~DestList() { cupsFreeDests(count_, dests_); }
    DestList(const DestList&) = delete;
    DestList& operator=(const DestList&) = delete;

    const cups_dest_t* begin() const { return dests_; }
    const cups_dest_t* end() const { return dests_ + count_; }
    int size() const { return count_; }

  private:
    cups_dest_t* dests_ = nullptr;
    int count_ = 0;
};

std::string no_answer_list_text() {
    return std::string(kListFailedText) + ": " + std::string(kNoAnswerText);
}

}  // namespace

std::optional<std::string> print_raw(std::string_view printer, std::string_view data) {
    return submit_cups_job(printer, kPrintJobName, CUPS_FORMAT_RAW, {}, data, kCupsJobLimit);
}

PrinterNames list_printers() {
    CupsConnection connection(kCupsQuestionLimit);
    if (!connection) return {{}, no_answer_list_text()};
    const DestList dests(connection.http());
    // With no destinations, the last error tells a server without printers (not-found, "No
    // destinations added.") from a server that could not be asked.
    if (dests.size() == 0) {
        switch (connection.last_answer()) {
            case CupsAnswer::done:
            case CupsAnswer::not_found:
                break;
            case CupsAnswer::no_answer:
                return {{}, no_answer_list_text()};
            case CupsAnswer::refused:
                return {{}, std::string(kListFailedText)};
        }
    }
    std::vector<std::string> names;
    for (const cups_dest_t& dest : dests) {
        if (dest.instance != nullptr) continue;  // a saved option set of a printer, not a printer
        names.emplace_back(dest.name ? dest.name : "");
    }
    return {sort_printer_names(std::move(names)), std::nullopt};
}

}  // namespace brisko
