// The spooler on Linux: the destinations of the CUPS server that CUPS_SERVER (or the client
// configuration) names.

#include <cups/cups.h>

#include <memory>
#include <string>
#include <utility>

#include "printer/printer_list.h"
#include "printer/spooler.h"

namespace brisko {

namespace {

struct DestDeleter {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestDeleter>;

// The array cupsGetDests2 fills, freed with its count.
class DestList {
  public:
    DestList() { count_ = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests_); }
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

// A job that was created but whose document CUPS did not take is cancelled, so that it does not
// wait on the queue for a document that never comes, nor print half a receipt.
class CreatedJob {
  public:
    CreatedJob(std::string queue, int id) : queue_(std::move(queue)), id_(id) {}
    ~CreatedJob() {
        if (!accepted_) cupsCancelJob2(CUPS_HTTP_DEFAULT, queue_.c_str(), id_, 0);
    }
    CreatedJob(const CreatedJob&) = delete;
    CreatedJob& operator=(const CreatedJob&) = delete;

    void accept() { accepted_ = true; }

  private:
    std::string queue_;
    int id_;
    bool accepted_ = false;
};

bool succeeded(ipp_status_t status) {
    return status <= IPP_STATUS_OK_CONFLICTING;
}

}  // namespace

std::optional<std::string> print_raw(std::string_view printer, std::string_view data) {
    if (data.empty()) return std::string(kNoDataText);
    // To CUPS an empty name would mean the default destination, and a NUL would cut the name
    // short: neither is the printer that was asked for.
    if (printer.empty() || printer.find('\0') != std::string_view::npos) {
        return open_failed_text(printer);
    }

    const std::string name(printer);
    const DestPtr dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr));
    if (!dest) return open_failed_text(printer);

    const std::string job_name(kPrintJobName);
    const int job_id = cupsCreateJob(CUPS_HTTP_DEFAULT, dest->name, job_name.c_str(), 0, nullptr);
    if (job_id == 0) return job_failed_text(printer);
    CreatedJob job(dest->name, job_id);

    if (cupsStartDocument(CUPS_HTTP_DEFAULT, dest->name, job_id, job_name.c_str(), CUPS_FORMAT_RAW,
                          1) != HTTP_STATUS_CONTINUE) {
        return page_failed_text(printer);
    }
    const bool written =
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.data(), data.size()) == HTTP_STATUS_CONTINUE;
    // The document request is ended whatever the write gave, or the connection would stay in the
    // middle of it. Only here does CUPS say whether it took the job: a refusal is a failed write.
    const bool taken = succeeded(cupsFinishDocument(CUPS_HTTP_DEFAULT, dest->name));
    if (!written || !taken) return write_failed_text(printer);
    job.accept();
    return std::nullopt;
}

PrinterNames list_printers() {
    const DestList dests;
    // With no destinations, the last error tells a server without printers (not-found, "No
    // destinations added.") from a server that could not be asked.
    const ipp_status_t status = cupsLastError();
    if (dests.size() == 0 && !succeeded(status) && status != IPP_STATUS_ERROR_NOT_FOUND) {
        return {{}, std::string(kListFailedText)};
    }
    std::vector<std::string> names;
    for (const cups_dest_t& dest : dests) {
        if (dest.instance != nullptr) continue;  // a saved option set of a printer, not a printer
        names.emplace_back(dest.name ? dest.name : "");
    }
    return {sort_printer_names(std::move(names)), std::nullopt};
}

}  // namespace brisko
