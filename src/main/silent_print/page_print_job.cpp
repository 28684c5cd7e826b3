/*
 * Turns the operator's print dialog choices into print system job options, and builds the log
 * lines for page prints that failed or that printed the live page.
 */
#include "main/silent_print/page_print_job.h"

#include "common/log_text.h"

namespace brisko {

std::vector<JobOption> dialog_job_options(const PrintChoices& choices) {
    std::vector<JobOption> options;
    // Copies and collation are sent only for more than one copy. Copies 0 or 1 give the sides
    // option alone; copies 3 with collate give copies 3, collated handling and sides.
    if (choices.copies > 1) {
        options.push_back({"copies", std::to_string(choices.copies)});
        options.push_back({"multiple-document-handling",
                           choices.collate ? "separate-documents-collated-copies"
                                           : "separate-documents-uncollated-copies"});
    }
    switch (choices.sides) {
        case Sides::one_sided:
            options.push_back({"sides", "one-sided"});
            break;
        case Sides::long_edge:
            options.push_back({"sides", "two-sided-long-edge"});
            break;
        case Sides::short_edge:
            options.push_back({"sides", "two-sided-short-edge"});
            break;
    }
    return options;
}

std::string print_failure_log_line(std::string_view destination, std::string_view reason) {
    std::string line = "Printen naar '";
    line += log_value(destination);  // the page's printer name
    line += "' mislukt: ";
    line += reason;
    return line;
}

// Opens the same way as the failure line, so both name the destination alike. The reason goes in
// parentheses, before the note that the page prints as it is now.
std::string live_page_log_line(std::string_view destination, std::string_view reason) {
    std::string line = "Printen naar '";
    line += log_value(destination);
    line += "' zonder kopie van de pagina (";
    line += reason;
    line += ") \xE2\x80\x94 de pagina wordt afgedrukt zoals ze nu is";
    return line;
}

}  // namespace brisko
