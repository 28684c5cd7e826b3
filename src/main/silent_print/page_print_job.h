#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "src/native/pdf_job.h"

namespace brisko {

// The engine's print jobs have never carried a name of their own; they still do not.
inline constexpr std::string_view kPageJobName = "";

// Why a page print did not reach its printer or file, besides the print system's own texts.
inline constexpr std::string_view kPdfNotMade = "de pagina kon niet als PDF worden gemaakt";
inline constexpr std::string_view kFileNotWritten = "het bestand kon niet worden geschreven";

// Printing on two sides, as the operator chose it in the print dialog.
enum class Sides { one_sided, long_edge, short_edge };

// What the operator chose in the print dialog besides the printer and the pages.
struct PrintChoices {
    int copies = 1;
    bool collate = true;
    Sides sides = Sides::one_sided;
};

// The print system's options for those choices. Sides are always given, so that a printer whose
// own default is two-sided prints what the operator chose.
std::vector<JobOption> dialog_job_options(const PrintChoices& choices);

// The log line of a page print that failed; `destination` is the printer or the file.
std::string print_failure_log_line(std::string_view destination, std::string_view reason);

// The log line of a page's own print that prints the page as it is now, since no copy of it as
// it was could be had for `reason`.
std::string live_page_log_line(std::string_view destination, std::string_view reason);

}  // namespace brisko
