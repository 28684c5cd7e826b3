// The pure parts of a page print: the print system's options for the operator's dialog choices
// and the failure log line.

#include <gtest/gtest.h>

#include <vector>

#include "main/silent_print/page_print_job.h"

namespace brisko {
namespace {

TEST(PagePrintJob, OptionsForTheDialogsChoices) {
    const struct {
        PrintChoices choices;
        std::vector<JobOption> options;
    } cases[] = {
        {{}, {{"sides", "one-sided"}}},
        {{.copies = 3, .collate = true, .sides = Sides::long_edge},
         {{"copies", "3"},
          {"multiple-document-handling", "separate-documents-collated-copies"},
          {"sides", "two-sided-long-edge"}}},
        {{.copies = 2, .collate = false, .sides = Sides::short_edge},
         {{"copies", "2"},
          {"multiple-document-handling", "separate-documents-uncollated-copies"},
          {"sides", "two-sided-short-edge"}}},
        // Collating one copy means nothing; no copy at all is still one.
        {{.copies = 1, .collate = false}, {{"sides", "one-sided"}}},
        {{.copies = 0}, {{"sides", "one-sided"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dialog_job_options(c.choices), c.options) << c.choices.copies;
    }
}

TEST(PagePrintJob, FailureLogLine) {
    EXPECT_EQ(print_failure_log_line("Keuken", "kon printtaak niet starten op 'Keuken'"),
              "Printen naar 'Keuken' mislukt: kon printtaak niet starten op 'Keuken'");
    EXPECT_EQ(print_failure_log_line("/tmp/bon.pdf", kFileNotWritten),
              "Printen naar '/tmp/bon.pdf' mislukt: het bestand kon niet worden geschreven");
}

}  // namespace
}  // namespace brisko
