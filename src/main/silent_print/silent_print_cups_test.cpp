// Silent printing against a private cupsd: what a print request needs before its page is printed
// (the default-printer switch and its restores, and the refusals), as the print line's worker
// runs it. The till window's printing, its answers and log lines are in till_print_test.cpp.

#include <gtest/gtest.h>

#include <QUrl>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <string_view>

#include "main/silent_print/default_printer_record.h"
#include "main/silent_print/default_printer_restore.h"
#include "main/silent_print/default_printer_switch.h"
#include "main/silent_print/print_host.h"
#include "src/native/default_printer.h"
#include "src/native/pdf_job.h"
#include "src/native/printer_paper.h"
#include "support/print_system_fixture.h"

namespace brisko {
namespace {

using namespace std::chrono_literals;
using testing::kNever;
using testing::kOperators;
using testing::kRequested;
using testing::kThird;
using testing::wait_for;

class SilentPrintCups : public testing::PrintSystemTest {
  protected:
    static PrintRequest request(const std::string& query) {
        return read_print_request(
            QUrl(QString::fromStdString("https://print.brisko-pos.invalid/?" + query)));
    }
};

TEST_F(SilentPrintCups, RefusalsKeepTheDefault) {
    const struct {
        const char* query;
        bool silent;
        std::string_view reason;
    } cases[] = {
        {"printer=Keuken&soort=bon", true, "geen printer opgegeven"},
        {"id=-1&printer=Keuken&soort=bon", true, "geen printer opgegeven"},
        {"id=2&printer=%20&soort=bon", true, "geen printer opgegeven"},
        {"id=3&printer=Keuken&soort=rapport", false, "stil printen staat uit"},
        {"id=4&printer=Nergens&soort=bon", true, "printer niet gevonden in Windows"},
        // CUPS ignores the case of ASCII letters only, like the comparison with the default.
        {"id=5&printer=%C3%A9tiket&soort=bon", true, "printer niet gevonden in Windows"},
    };
    for (const auto& c : cases) {
        const auto refusal = prepare_print(
            request(c.query), {.silent_print = c.silent, .restore_after_switch = kNever});
        EXPECT_EQ(refusal, c.reason) << c.query;
        EXPECT_EQ(default_printer_name(), kOperators) << c.query;
        EXPECT_EQ(saved_default_printer().take(), std::nullopt) << c.query;
    }
}

TEST_F(SilentPrintCups, TheDefaultInOtherAsciiCasePrintsWithoutSwitching) {
    const auto refusal =
        prepare_print(request("id=1&printer=%20bON%20&soort=bon"), {.silent_print = true});
    EXPECT_EQ(refusal, std::nullopt);
    EXPECT_EQ(default_printer_name(), kOperators);
    EXPECT_EQ(saved_default_printer().take(), std::nullopt);  // nothing to restore
}

TEST_F(SilentPrintCups, SwitchedPrinterGoesBackAfterPrintDone) {
    // The name with blanks around it switches to the name without them.
    const auto refusal = prepare_print(request("id=1&printer=+Keuken+&soort=bon"),
                                       {.silent_print = true, .restore_after_switch = kNever});
    EXPECT_EQ(refusal, std::nullopt);
    EXPECT_EQ(default_printer_name(), kRequested);
    handle_print_done(50ms);
    EXPECT_TRUE(wait_for([] { return default_printer_name() == kOperators; }));
    EXPECT_TRUE(wait_for([] { return logged("Standaardprinter teruggezet: 'Bon'"); })) << log();
}

TEST_F(SilentPrintCups, SwitchedPrinterGoesBackWithoutPrintDone) {
    const auto refusal = prepare_print(request("id=1&printer=Keuken&soort=bon"),
                                       {.silent_print = true, .restore_after_switch = 100ms});
    EXPECT_EQ(refusal, std::nullopt);
    EXPECT_TRUE(wait_for([] { return default_printer_name() == kOperators; }));
    EXPECT_TRUE(wait_for([] { return logged("Standaardprinter teruggezet: 'Bon'"); })) << log();
}

TEST_F(SilentPrintCups, SecondSwitchPutsTheOperatorsDefaultBackFirst) {
    const PrintHostOptions options{.silent_print = true, .restore_after_switch = kNever};
    EXPECT_EQ(prepare_print(request("id=1&printer=Keuken"), options), std::nullopt);
    EXPECT_EQ(prepare_print(request("id=2&printer=Etiket"), options), std::nullopt);
    EXPECT_EQ(default_printer_name(), kThird);
    // The first request's Bon came back before the second switch, and is kept again.
    EXPECT_TRUE(logged("Standaardprinter teruggezet: 'Bon'")) << log();
    EXPECT_EQ(saved_default_printer().take(), kOperators);

    // An unknown printer after a switch: the pending restore comes first, then the refusal.
    saved_default_printer().store(kOperators);
    EXPECT_EQ(prepare_print(request("id=3&printer=Nergens"), options),
              "printer niet gevonden in Windows");
    EXPECT_EQ(default_printer_name(), kOperators);
    EXPECT_EQ(saved_default_printer().take(), std::nullopt);
}

// Without a default of the operator's own before the switch, none is left after it: the
// operator follows the system's default again.
TEST_F(SilentPrintCups, WithoutADefaultBeforeNoneIsLeftAfter) {
    std::filesystem::remove(home() / ".cups" / "lpoptions");
    ASSERT_EQ(default_printer_name(), "");
    EXPECT_EQ(prepare_print(request("id=1&printer=Keuken"),
                            {.silent_print = true, .restore_after_switch = kNever}),
              std::nullopt);
    EXPECT_EQ(default_printer_name(), kRequested);
    restore_default_printer();
    EXPECT_EQ(default_printer_name(), "");
    EXPECT_EQ(read_file(home() / ".cups" / "lpoptions"), "");
    EXPECT_EQ(log().find("teruggezet"), std::string::npos) << log();
}

// A scheduler that does not answer: every call fails within the bound with the reason that says
// so, the calls at the same time, and changes nothing.
TEST_F(SilentPrintCups, AStoppedSchedulerAnswersEveryCallWithinTheBound) {
    const auto no_answer = std::string("printsysteem antwoordt niet");
    daemon_->pause();
    const auto start = std::chrono::steady_clock::now();
    auto reading = std::async(std::launch::async, [] { return read_default_printer(); });
    auto made = std::async(std::launch::async, [] { return make_default_printer(kRequested); });
    auto put_back = std::async(std::launch::async, [] { return put_back_own_default(""); });
    auto paper = std::async(std::launch::async, [] { return printer_paper(kRequested); });
    auto pdf = std::async(std::launch::async,
                          [] { return print_pdf(kRequested, "bon", {}, "%PDF-1.4 bon"); });
    auto switched =
        std::async(std::launch::async, [] { return switch_default_printer(kRequested, kNever); });
    const auto read = reading.get();
    const auto paper_read = paper.get();
    EXPECT_EQ(made.get(), DefaultChange::no_answer);
    EXPECT_EQ(put_back.get(), DefaultChange::no_answer);
    EXPECT_EQ(pdf.get(), no_answer);
    EXPECT_EQ(switched.get(), no_answer);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    daemon_->resume();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), no_answer);
    ASSERT_FALSE(paper_read);
    EXPECT_EQ(paper_read.error(), no_answer);
    EXPECT_EQ(default_printer_name(), kOperators);
    EXPECT_EQ(read_file(home() / ".cups" / "lpoptions"), "Default Bon\n");
    EXPECT_FALSE(std::filesystem::exists(data_dir_.path() / kDefaultPrinterFile));
    EXPECT_TRUE(daemon_->jobs(kRequested).empty());
}

// A putting back the print system does not answer for the moment is kept, in the data folder
// too, and done once it answers again.
TEST_F(SilentPrintCups, ARestoreThePrintSystemDoesNotAnswerIsTriedAgain) {
    const auto record = data_dir_.path() / kDefaultPrinterFile;
    ASSERT_EQ(switch_default_printer(kRequested, kNever), std::nullopt);
    EXPECT_EQ(read_pending_default(), (PendingDefault{kOperators, kRequested}));
    daemon_->pause();
    restore_default_printer();
    daemon_->resume();
    EXPECT_TRUE(std::filesystem::exists(record));
    EXPECT_TRUE(wait_for([] { return default_printer_name() == kOperators; }));
    EXPECT_TRUE(wait_for([&] { return !std::filesystem::exists(record); }));
    EXPECT_TRUE(logged("Standaardprinter teruggezet: 'Bon'")) << log();
}

}  // namespace
}  // namespace brisko
