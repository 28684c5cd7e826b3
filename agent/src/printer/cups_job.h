#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One job through CUPS: the raw receipts of the device service and the shell's PDF prints take
// the same steps and report the same four failure texts.

namespace brisko {

// An option of the job, as the print system names it ("copies", "sides", …).
struct JobOption {
    std::string name;
    std::string value;
    bool operator==(const JobOption&) const = default;
};

// Creates a job named `title` on `printer`, sends `data` as its one document in `format` (a CUPS
// format name) and closes it: nothing when CUPS took the job, else the text of the step that
// failed, or kNoAnswerText when the print system gave no answer within `limit`. A job that CUPS
// did not take whole is cancelled.
std::optional<std::string> submit_cups_job(std::string_view printer, std::string_view title,
                                           const char* format,
                                           const std::vector<JobOption>& options,
                                           std::string_view data, std::chrono::milliseconds limit);

}  // namespace brisko
