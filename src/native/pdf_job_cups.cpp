// A PDF job through CUPS: create the job, send the one document in the PDF format, close it.
// CUPS filters the PDF for the queue's device, so text stays text up to the printer driver.

#include <cups/cups.h>

#include "printer/cups_connection.h"
#include "printer/cups_job.h"
#include "src/native/pdf_job.h"

namespace brisko {

std::optional<std::string> print_pdf(std::string_view printer, std::string_view title,
                                     const std::vector<JobOption>& options, std::string_view pdf) {
    return submit_cups_job(printer, title, CUPS_FORMAT_PDF, options, pdf, kCupsJobLimit);
}

}  // namespace brisko
