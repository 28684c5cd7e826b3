// The pure parts of a page print: the print system's options for the operator's dialog choices,
// the failure log line, and the line that hands jobs over in order, off the caller's thread.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "main/silent_print/job_line.h"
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

TEST(JobLine, RunsEveryJobInOrderWithoutHoldingTheCaller) {
    std::mutex mutex;
    std::condition_variable changed;
    bool first_may_end = false;
    std::vector<int> done;
    const std::thread::id caller = std::this_thread::get_id();
    bool off_the_caller = true;
    {
        JobLine line;
        // The first job waits until every other is added: adding never waits for a job.
        line.add([&] {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return first_may_end; });
            done.push_back(0);
        });
        for (int i = 1; i < 50; ++i) {
            line.add([&, i] {
                const std::lock_guard lock(mutex);
                if (std::this_thread::get_id() == caller) off_the_caller = false;
                done.push_back(i);
                changed.notify_all();
            });
        }
        const std::lock_guard lock(mutex);
        first_may_end = true;
        changed.notify_all();
    }  // the line goes; its waiting jobs are still done
    std::unique_lock lock(mutex);
    ASSERT_TRUE(
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return done.size() == 50; }));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(done[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(off_the_caller);

    // A line that ran dry starts again for new work.
    JobLine line;
    line.add([&] {
        const std::lock_guard inner(mutex);
        done.push_back(50);
        changed.notify_all();
    });
    ASSERT_TRUE(
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return done.size() == 51; }));
}

}  // namespace
}  // namespace brisko
