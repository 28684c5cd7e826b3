#pragma once

#include <cups/cups.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A connection of our own to the print system, with a deadline. libcups's shared connection waits
// minutes for a scheduler that has stopped answering (a hung or stopped cupsd); every call made
// through this one fails once the deadline has passed, and the caller can tell that apart from
// the scheduler's own answer.

namespace brisko {

// How long the programs wait for the print system: for a question (the default printer, a
// printer's paper, the printer list) and for a job, which a busy scheduler may keep waiting
// behind hundreds of others.
inline constexpr std::chrono::milliseconds kCupsQuestionLimit{5000};
inline constexpr std::chrono::milliseconds kCupsJobLimit{10000};

struct IppDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IppPtr = std::unique_ptr<ipp_t, IppDeleter>;

// What the scheduler made of a request.
enum class CupsAnswer {
    done,       // it answered with success
    not_found,  // it answered that there is no such printer
    refused,    // it answered with another error
    no_answer,  // no answer before the deadline, or no scheduler to ask
};

class CupsConnection {
  public:
    using Clock = std::chrono::steady_clock;

    // Connects to the scheduler that CUPS_SERVER or the client configuration names (as this
    // thread's libcups settled it), trying again while a busy scheduler turns connections away,
    // until `deadline`. All later waits end at the same deadline.
    explicit CupsConnection(Clock::time_point deadline);
    explicit CupsConnection(std::chrono::milliseconds limit)
        : CupsConnection(Clock::now() + limit) {}
    ~CupsConnection();
    CupsConnection(const CupsConnection&) = delete;
    CupsConnection& operator=(const CupsConnection&) = delete;

    // Null when no connection was made before the deadline.
    http_t* http() const { return http_; }
    explicit operator bool() const { return http_ != nullptr; }

    // True once the deadline has passed.
    bool expired() const { return Clock::now() >= deadline_; }

    // Sends `request` (taken) to `resource` and gives the answer with what it says; the answer
    // is null unless it came.
    struct Reply {
        CupsAnswer answer = CupsAnswer::no_answer;
        IppPtr ipp;
    };
    Reply request(ipp_t* request, const char* resource = "/");

    // The answer for the last call made through http(), from libcups's record of it.
    CupsAnswer last_answer() const;

  private:
    static int keep_waiting(http_t* http, void* self);

    Clock::time_point deadline_;
    http_t* http_ = nullptr;
};

// The printer-uri that names the queue `name` to the scheduler; nothing when no queue can have
// that name (empty, a NUL in it, too long for a URI): no request could reach it.
std::optional<std::string> printer_uri(std::string_view name);

// A request about job `id` of the queue `uri` (Cancel-Job, Release-Job …), by this user.
ipp_t* job_request(ipp_op_t operation, const std::string& uri, int id);

// A Get-Printer-Attributes request for the queue `uri`, asking for `attributes` only.
ipp_t* printer_attributes_request(const std::string& uri,
                                  const std::vector<const char*>& attributes);

}  // namespace brisko
