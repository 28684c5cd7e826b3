// The CUPS steps of one job, with the failure text of each.

#include <cups/cups.h>

#include <memory>
#include <string>
#include <utility>

#include "printer/cups_job.h"
#include "printer/spooler.h"

namespace brisko {

namespace {

struct DestDeleter {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestDeleter>;

// The job's options in CUPS's own list, freed with it.
class Options {
  public:
    explicit Options(const std::vector<JobOption>& options) {
        for (const JobOption& option : options) {
            count_ = cupsAddOption(option.name.c_str(), option.value.c_str(), count_, &list_);
        }
    }
    ~Options() { cupsFreeOptions(count_, list_); }
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;

    int count() const { return count_; }
    cups_option_t* list() const { return list_; }

  private:
    int count_ = 0;
    cups_option_t* list_ = nullptr;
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

}  // namespace

std::optional<std::string> submit_cups_job(std::string_view printer, std::string_view title,
                                           const char* format,
                                           const std::vector<JobOption>& options,
                                           std::string_view data) {
    if (data.empty()) return std::string(kNoDataText);
    // To CUPS an empty name would mean the default destination, and a NUL would cut the name
    // short: neither is the printer that was asked for.
    if (printer.empty() || printer.find('\0') != std::string_view::npos) {
        return open_failed_text(printer);
    }

    const std::string name(printer);
    const DestPtr dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr));
    if (!dest) return open_failed_text(printer);

    const std::string job_title(title);
    const Options job_options(options);
    const int job_id = cupsCreateJob(CUPS_HTTP_DEFAULT, dest->name, job_title.c_str(),
                                     job_options.count(), job_options.list());
    if (job_id == 0) return job_failed_text(printer);
    CreatedJob job(dest->name, job_id);

    if (cupsStartDocument(CUPS_HTTP_DEFAULT, dest->name, job_id, job_title.c_str(), format, 1) !=
        HTTP_STATUS_CONTINUE) {
        return page_failed_text(printer);
    }
    const bool written =
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.data(), data.size()) == HTTP_STATUS_CONTINUE;
    // The document request is ended whatever the write gave, or the connection would stay in the
    // middle of it. Only here does CUPS say whether it took the job: a refusal is a failed write.
    const bool taken =
        cupsFinishDocument(CUPS_HTTP_DEFAULT, dest->name) <= IPP_STATUS_OK_CONFLICTING;
    if (!written || !taken) return write_failed_text(printer);
    job.accept();
    return std::nullopt;
}

}  // namespace brisko
