#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printer/cups_job.h"

// A PDF handed to the print system as one job. One file per system: pdf_job_cups.cpp here.

namespace brisko {

// Submits `pdf` as one PDF job named `title` to `printer`, for the print system to render for
// its device: nothing when the print system took the job, else the text of the step that failed
// (the raw jobs' texts). Blocks for as long as the print system takes; not on the event loop.
std::optional<std::string> print_pdf(std::string_view printer, std::string_view title,
                                     const std::vector<JobOption>& options, std::string_view pdf);

}  // namespace brisko
