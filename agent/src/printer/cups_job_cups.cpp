// The CUPS steps of one job, with the failure text of each, on a connection of the job's own
// whose waits end at the job's deadline.

#include <cups/cups.h>

#include <string>
#include <thread>
#include <utility>

#include "common/expected.h"
#include "common/log.h"
#include "common/log_text.h"
#include "printer/cups_connection.h"
#include "printer/cups_job.h"
#include "printer/spooler.h"

namespace brisko {

namespace {

// How long the cancelling of a job that was not taken may wait, on a connection of its own: the
// job's connection may be the one that stopped getting answers.
constexpr std::chrono::milliseconds kCancelLimit{2000};
// How long to wait before asking a busy scheduler again.
constexpr std::chrono::milliseconds kRetryPause{50};

// The log line of a job given up that the scheduler did not cancel when asked; `held` when the
// job was never let go.
std::string uncancelled_job_line(std::string_view queue, int id, bool no_answer, bool held) {
    return "Printtaak " + std::to_string(id) + " op '" + log_value(queue) +
           "' is opgegeven maar kon niet worden geannuleerd (" +
           (no_answer ? std::string(kNoAnswerText) : std::string("geweigerd")) + "); " +
           (held ? "ze blijft vastgehouden en print niet" : "ze kan alsnog printen");
}

// The job's options in CUPS's own list, freed with it. Every job is created held: it prints only
// once it has been let go, after the scheduler took its whole document.
class Options {
  public:
    explicit Options(const std::vector<JobOption>& options) {
        for (const JobOption& option : options) {
            count_ = cupsAddOption(option.name.c_str(), option.value.c_str(), count_, &list_);
        }
        count_ = cupsAddOption("job-hold-until", "indefinite", count_, &list_);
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

// A job that was created but not taken whole and let go is cancelled, so that it does not wait
// on the queue for a document that never comes, nor print half a receipt. It was created held,
// so a scheduler that did not answer in time and goes on later does not print it either: the
// caller has been told that it failed, and the receipt is printed another way.
class CreatedJob {
  public:
    CreatedJob(std::string uri, std::string queue, int id)
        : uri_(std::move(uri)), queue_(std::move(queue)), id_(id) {}
    ~CreatedJob() {
        if (accepted_) return;
        CupsConnection connection(kCancelLimit);
        const auto reply = connection.request(job_request(IPP_OP_CANCEL_JOB, uri_, id_));
        // A job the scheduler no longer has cannot print either.
        if (reply.answer == CupsAnswer::done || reply.answer == CupsAnswer::not_found) return;
        write_log(uncancelled_job_line(queue_, id_, reply.answer == CupsAnswer::no_answer,
                                       !let_go_asked_));
    }
    CreatedJob(const CreatedJob&) = delete;
    CreatedJob& operator=(const CreatedJob&) = delete;

    // Lets the job print: done when the scheduler said so.
    CupsAnswer let_go(CupsConnection& connection) {
        let_go_asked_ = true;
        const CupsAnswer answer =
            connection.request(job_request(IPP_OP_RELEASE_JOB, uri_, id_)).answer;
        accepted_ = answer == CupsAnswer::done;
        return answer;
    }

  private:
    std::string uri_;
    std::string queue_;
    int id_;
    bool let_go_asked_ = false;
    bool accepted_ = false;
};

// The queue's name as the scheduler spells it (CUPS ignores the case of ASCII letters), or the
// text of why there is none.
Expected<std::string> queue_name(CupsConnection& connection, const std::string& uri,
                                 std::string_view printer) {
    const auto reply = connection.request(printer_attributes_request(uri, {"printer-name"}));
    if (reply.answer == CupsAnswer::no_answer) return Failure{std::string(kNoAnswerText)};
    const char* name =
        ippGetString(ippFindAttribute(reply.ipp.get(), "printer-name", IPP_TAG_NAME), 0, nullptr);
    if (reply.answer != CupsAnswer::done || name == nullptr) {
        return Failure{open_failed_text(printer)};
    }
    return std::string(name);
}

// The step's own text, or the print system's silence when that is why the step failed.
std::string failed(const CupsConnection& connection, std::string step_text) {
    return connection.last_answer() == CupsAnswer::no_answer ? std::string(kNoAnswerText)
                                                             : std::move(step_text);
}

struct Attempt {
    std::optional<std::string> failure;
    bool again = false;  // nothing reached the queue: the job may be tried once more
};

Attempt submit_on(CupsConnection& connection, const std::string& uri, std::string_view printer,
                  const std::string& title, const char* format, const Options& options,
                  std::string_view data) {
    if (!connection) return {std::string(kNoAnswerText), true};
    const auto queue = queue_name(connection, uri, printer);
    if (!queue) return {queue.error(), queue.error() == kNoAnswerText};

    const int job_id = cupsCreateJob(connection.http(), queue->c_str(), title.c_str(),
                                     options.count(), options.list());
    if (job_id == 0) {
        const std::string failure = failed(connection, job_failed_text(printer));
        return {failure, failure == kNoAnswerText};
    }
    CreatedJob job(uri, *queue, job_id);

    if (cupsStartDocument(connection.http(), queue->c_str(), job_id, title.c_str(), format, 1) !=
        HTTP_STATUS_CONTINUE) {
        return {failed(connection, page_failed_text(printer))};
    }
    const bool written =
        cupsWriteRequestData(connection.http(), data.data(), data.size()) == HTTP_STATUS_CONTINUE;
    // The document request is ended whatever the write gave, or the connection would stay in the
    // middle of it. Only its answer says whether CUPS took the job: a refusal is a failed write.
    // (cupsFinishDocument's status would be an earlier answer's when this one does not come.)
    const std::string resource = "/printers/" + *queue;
    const IppPtr answer(cupsGetResponse(connection.http(), resource.c_str()));
    const bool taken =
        answer != nullptr && ippGetStatusCode(answer.get()) <= IPP_STATUS_OK_CONFLICTING;
    if (!written || !taken) return {failed(connection, write_failed_text(printer))};
    switch (job.let_go(connection)) {
        case CupsAnswer::done:
            return {};
        case CupsAnswer::no_answer:
            return {std::string(kNoAnswerText)};
        case CupsAnswer::not_found:
        case CupsAnswer::refused:
            break;
    }
    return {job_failed_text(printer)};
}

}  // namespace

std::optional<std::string> submit_cups_job(std::string_view printer, std::string_view title,
                                           const char* format,
                                           const std::vector<JobOption>& options,
                                           std::string_view data, std::chrono::milliseconds limit) {
    if (data.empty()) return std::string(kNoDataText);
    // Nothing of a name that no queue can have reaches the scheduler.
    const auto uri = printer_uri(printer);
    if (!uri) return open_failed_text(printer);

    const std::string job_title(title);
    const Options job_options(options);
    const auto deadline = CupsConnection::Clock::now() + limit;
    // A busy scheduler drops connections and requests it has no room for; until the job has been
    // created nothing of it is on the queue, so it is asked again, on a new connection, until the
    // deadline. Once the job exists it is never sent twice.
    for (;;) {
        CupsConnection connection(deadline);
        const Attempt attempt =
            submit_on(connection, *uri, printer, job_title, format, job_options, data);
        if (!attempt.again || connection.expired()) return attempt.failure;
        std::this_thread::sleep_for(kRetryPause);
    }
}

}  // namespace brisko
