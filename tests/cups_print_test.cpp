// /print and /printers of the device service against a real, private cupsd whose raw queues
// print to loopback sockets of the test.

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/cups_daemon.h"
#include "support/device_service.h"
#include "support/stopping_proxy.h"

namespace brisko::testing {
namespace {

using namespace std::string_literals;

constexpr std::string_view kCannotOpen =
    "' niet openen — controleer of de naam exact klopt en de printer aan staat";

std::string print_body(std::string_view printer, std::string_view data_json) {
    return "{\"printer\":\"" + std::string(printer) + "\",\"data\":\"" + std::string(data_json) +
           "\"}";
}

// The log lines that report a failed job.
std::vector<std::string> failure_lines(const std::string& log) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = log.find('\n', start);
        const std::string line = log.substr(start, end - start);
        if (const auto at = line.find(" - Printen mislukt"); at != std::string::npos) {
            lines.push_back(line.substr(at + 3));
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

class CupsPrint : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(daemon_.failure(), "");
        ASSERT_NE(printer_.port(), 0);
        ASSERT_EQ(daemon_.add_raw_queue("Bon", printer_.port()), "");
        service_.emplace(DeviceServiceProcess::Options{.env = {{"CUPS_SERVER", daemon_.server()}}});
    }

    CupsDaemon daemon_;
    CaptureSocket printer_;
    std::optional<DeviceServiceProcess> service_;
};

TEST_F(CupsPrint, JobReachesThePrinterByteForByte) {
    // ESC @, text with é and €, a NUL, and the cut command GS V 0.
    const auto response = service_->post(
        "/print", print_body("Bon", R"(\u001b@Caf\u00e9 \u20ac 4,50\n\u0000\u001dV0)"));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "{\"success\":true}\n");
    EXPECT_EQ(response.header("Content-Type"), "application/json");

    const auto job = printer_.next_job();
    ASSERT_TRUE(job) << daemon_.error_log();
    EXPECT_EQ(*job, "\x1b@Caf\xC3\xA9 \xE2\x82\xAC 4,50\n\0\x1dV0"s);

    const auto jobs = daemon_.jobs("Bon");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].title, "Brisko POS bon");
    EXPECT_EQ(jobs[0].format, CUPS_FORMAT_RAW);
    EXPECT_EQ(failure_lines(service_->log()), std::vector<std::string>{});
}

TEST_F(CupsPrint, ParallelRequestsBecomeSeparateJobs) {
    std::vector<std::future<HttpResponse>> responses;
    std::set<std::string> sent;
    for (int i = 0; i < 4; ++i) {
        const std::string data = "bon " + std::to_string(i) + std::string(20000, 'x');
        sent.insert(data);
        responses.push_back(std::async(std::launch::async, [this, data] {
            return service_->post("/print", print_body("Bon", data));
        }));
    }
    for (auto& response : responses) EXPECT_EQ(response.get().status, 200);
    std::set<std::string> received;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const auto job = printer_.next_job();
        ASSERT_TRUE(job) << daemon_.error_log();
        received.insert(*job);
    }
    EXPECT_EQ(received, sent);
}

TEST_F(CupsPrint, ListsQueuesSortedByLowerCaseName) {
    // CUPS compares queue names ignoring ASCII case, so "b", "A", "a" cannot all exist; these
    // names show the order instead: lower-case forms, compared as UTF-8 bytes.
    const auto first = service_->get("/printers");
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, "{\"printers\":[\"Bon\"]}\n");

    for (const char* name :
         {"Zebra", "keuken", "_Bar", "\xC3\x89tiket", "\xC3\xA9tage", "Afhaal"}) {
        ASSERT_EQ(daemon_.add_raw_queue(name, printer_.port()), "") << name;
    }
    const auto response = service_->get("/printers");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Content-Type"), "application/json");
    // A byte sort would put "_Bar" after "Zebra"; CUPS's own order has "\xC3\x89tiket" first.
    EXPECT_EQ(response.body,
              "{\"printers\":[\"_Bar\",\"Afhaal\",\"Bon\",\"keuken\",\"Zebra\",\"\xC3\xA9tage\","
              "\"\xC3\x89tiket\"]}\n");
}

TEST_F(CupsPrint, FailuresAnswer500WithTheStepAndLogOneLine) {
    ASSERT_EQ(daemon_.add_raw_queue("Dicht", printer_.port()), "");
    ASSERT_EQ(daemon_.reject_jobs("Dicht"), "");
    struct Case {
        std::string printer;
        std::string data;
        std::string error;
    };
    const Case cases[] = {
        {"Nergens", "x", "kon printer 'Nergens" + std::string(kCannotOpen)},
        {" ", "x", "kon printer ' " + std::string(kCannotOpen)},  // blanks are not trimmed
        {"Bon", "", "geen data om te printen"},
        {"Dicht", "x", "kon printtaak niet starten op 'Dicht'"},
    };
    std::vector<std::string> expected_log;
    for (const auto& c : cases) {
        const auto response = service_->post("/print", print_body(c.printer, c.data));
        EXPECT_EQ(response.status, 500) << c.printer;
        EXPECT_EQ(response.body, c.error + "\n");
        EXPECT_EQ(response.header("Content-Type"), "text/plain; charset=utf-8");
        expected_log.push_back("Printen mislukt naar '" + c.printer + "': " + c.error);
        EXPECT_EQ(failure_lines(service_->log()), expected_log);
    }
    // Empty data never reached CUPS, and the refusing queue took nothing.
    EXPECT_EQ(daemon_.jobs("Bon").size(), 0u);
    EXPECT_EQ(daemon_.jobs("Dicht").size(), 0u);

    const auto get = service_->get("/print");
    EXPECT_EQ(get.status, 405);
    EXPECT_EQ(get.body, "alleen POST\n");
}

// Printer names come from the page: one with a line feed cannot write a line of its own into the
// log, and huge ones cannot rotate the log away.
TEST_F(CupsPrint, PrinterNamesCannotForgeOrWipeTheLog) {
    const std::string forged = "2026-12-16 10:00:00 - [OPI] Betaling 1 afgerond: geslaagd Success";
    EXPECT_EQ(service_->post("/print", print_body("X\\n" + forged, "x")).status, 500);
    const std::string escaped = "Printen mislukt naar 'X\\n" + forged + "': kon printer 'X\\n";
    EXPECT_NE(service_->log().find(escaped), std::string::npos) << service_->log();
    EXPECT_EQ(service_->log().find("\n" + forged), std::string::npos);

    const std::string huge(900'000, 'N');
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(service_->post("/print", print_body(huge, "x")).status, 500);
    }
    const auto lines = failure_lines(service_->log());
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_TRUE(lines[0].starts_with(escaped));  // the first line is still in log.txt
    EXPECT_EQ(lines[7], "Printen mislukt naar '" + std::string(200, 'N') +
                            "\xE2\x80\xA6': kon printer '" +
                            std::string(200 - std::string_view("kon printer '").size(), 'N') +
                            "\xE2\x80\xA6");
    EXPECT_LT(service_->log().size(), 20'000u);
}

// A scheduler that has stopped answering: both routes answer within the bound, saying so, and
// never call an existing printer unknown.
TEST_F(CupsPrint, AStoppedSchedulerIsReportedWithinTheBound) {
    daemon_.pause();
    const auto start = std::chrono::steady_clock::now();
    auto printed = std::async(std::launch::async,
                              [this] { return service_->post("/print", print_body("Bon", "x")); });
    const auto listed = service_->get("/printers");
    const auto print = printed.get();
    const auto waited = std::chrono::steady_clock::now() - start;
    daemon_.resume();

    EXPECT_EQ(print.status, 500);
    EXPECT_EQ(print.body, "printsysteem antwoordt niet\n");
    EXPECT_EQ(listed.status, 500);
    EXPECT_EQ(listed.body, "kon printerlijst niet ophalen: printsysteem antwoordt niet\n");
    EXPECT_LT(waited, std::chrono::seconds(30));
    EXPECT_EQ(failure_lines(service_->log()),
              std::vector<std::string>{"Printen mislukt naar 'Bon': printsysteem antwoordt niet"});
    // Once it answers again, so do the routes.
    EXPECT_EQ(service_->post("/print", print_body("Bon", "y")).status, 200);
}

// The scheduler stops after it created a job and before it has the job's document, and goes on
// after the service gave up on the job: the job given up is not printed.
TEST_F(CupsPrint, AJobGivenUpIsNotPrintedWhenTheSchedulerGoesOn) {
    StoppingProxy proxy(daemon_, "OPGEGEVEN");
    ASSERT_EQ(proxy.failure(), "");
    DeviceServiceProcess service({.env = {{"CUPS_SERVER", proxy.server()}}});
    const auto print = service.post("/print", print_body("Bon", "OPGEGEVEN"));
    ASSERT_TRUE(proxy.stopped());
    daemon_.resume();
    EXPECT_EQ(print.status, 500);
    EXPECT_EQ(print.body, "printsysteem antwoordt niet\n");
    // The cancel did not reach a scheduler that stood still; the job waits unprinted.
    EXPECT_NE(service.log().find(" - Printtaak 1 op 'Bon' is opgegeven maar kon niet worden "
                                 "geannuleerd (printsysteem antwoordt niet); ze blijft "
                                 "vastgehouden en print niet\n"),
              std::string::npos)
        << service.log();

    // Once the scheduler has gone on, the printer's next job is the next receipt: nothing of the
    // one given up comes before it, nor after it.
    EXPECT_EQ(service_->post("/print", print_body("Bon", "volgende")).status, 200);
    EXPECT_EQ(printer_.next_job(std::chrono::seconds(30)), "volgende");
    const auto jobs = daemon_.jobs("Bon");
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_TRUE(jobs[0].state == IPP_JSTATE_HELD || jobs[0].state == IPP_JSTATE_CANCELED)
        << jobs[0].state;
}

// Hundreds of receipts at once to a printer that takes them slowly: the scheduler is busy, not
// the printer unknown.
TEST_F(CupsPrint, ABusySchedulerNeverMakesAPrinterUnknown) {
    constexpr int kPrints = 200;
    std::vector<std::future<HttpResponse>> responses;
    for (int i = 0; i < kPrints; ++i) {
        responses.push_back(std::async(std::launch::async, [this, i] {
            return service_->post("/print", print_body("Bon", "bon " + std::to_string(i)));
        }));
    }
    std::map<std::string, int> answers;
    for (auto& response : responses) {
        const auto answer = response.get();
        ++answers[std::to_string(answer.status) + " " + answer.body];
    }
    EXPECT_EQ(answers, (std::map<std::string, int>{{"200 {\"success\":true}\n", kPrints}}));
}

TEST(CupsPrintLimits, DocumentRefusedByCupsIsAFailedWriteAndNoJobIsLeft) {
    CupsDaemon daemon({.request_limit = 4096});
    ASSERT_EQ(daemon.failure(), "");
    CaptureSocket printer;
    ASSERT_EQ(daemon.add_raw_queue("Bon", printer.port()), "");
    DeviceServiceProcess service({.env = {{"CUPS_SERVER", daemon.server()}}});

    const auto response = service.post("/print", print_body("Bon", std::string(65536, 'x')));
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, "kon niet naar printer 'Bon' schrijven\n");
    EXPECT_EQ(failure_lines(service.log()),
              std::vector<std::string>{
                  "Printen mislukt naar 'Bon': kon niet naar printer 'Bon' schrijven"});
    // The job created for the document was cancelled, not left waiting on the queue.
    const auto jobs = daemon.jobs("Bon");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, IPP_JSTATE_CANCELED);
}

TEST(CupsPrintLimits, NoQueuesIsAnEmptyListButNoCupsIsAFailure) {
    CupsDaemon daemon;
    ASSERT_EQ(daemon.failure(), "");
    // CUPS answers "not found" for a server without printers: that is an empty list.
    DeviceServiceProcess empty({.env = {{"CUPS_SERVER", daemon.server()}}});
    const auto listed = empty.get("/printers");
    EXPECT_EQ(listed.status, 200);
    EXPECT_EQ(listed.body, "{\"printers\":[]}\n");

    DeviceServiceProcess unreachable({.env = {{"CUPS_SERVER", daemon.server() + ".nergens"}}});
    const auto failed = unreachable.get("/printers");
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body, "kon printerlijst niet ophalen: printsysteem antwoordt niet\n");
    EXPECT_EQ(unreachable.log().find("printerlijst"), std::string::npos);
}

}  // namespace
}  // namespace brisko::testing
