// The till window's printing against a private cupsd: a print request switches the default
// printer, a copy of the page as it was at the request is made into a PDF and handed to the
// requested printer's raw queue, whose capture socket receives the job as CUPS passes it on.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/file_io.h"
#include "common/settings.h"
#include "main/pos_window.h"
#include "src/native/default_printer.h"
#include "support/print_system_fixture.h"
#include "support/till_window.h"

namespace brisko {
namespace {

using namespace std::chrono_literals;
using testing::DialogWatch;
using testing::kNever;
using testing::kOperators;
using testing::kRequested;
using testing::pdf_text;
using testing::TillWindow;
using testing::wait_for;

// A receipt of two pages. The page's own 15 s timer would also reject; it is switched off so
// that every rejection seen is the shell's answer. After a rejection the page prints by itself,
// as a till does.
constexpr char kReceiptPage[] = R"(<!doctype html><html><head><meta charset="utf-8">
<title>Bon 1</title></head><body><h1>Bon 1</h1><p>Koffie 2,50</p>
<p style="break-before: page">Pagina twee</p>
<script>
window.setTimeout = function () {};
window.result = "";
window.ask = function (printer) {
  __briskoPrint({ printer: printer, soort: "bon" }).then(
    function () { window.result = "ok"; },
    function (e) { window.result = "fail: " + e.message; window.print(); });
};
</script></body></html>)";

class TillPrint : public testing::PrintSystemTest {
  protected:
    // A till window that prints silently, with a quick restore after print-done.
    static WindowPrinting silent() {
        return {.silent_print = true, .restore_after_switch = kNever, .restore_after_print = 50ms};
    }
};

TEST_F(TillPrint, PrintsSilentlyToTheRequestedPrinterAsOnePdfJobWithThePagesText) {
    const std::size_t operators_jobs = daemon_->jobs(kOperators).size();
    const std::size_t requested_jobs = daemon_->jobs(kRequested).size();
    DialogWatch dialogs;
    TillWindow till(app_, data_dir_.path(), silent(), kReceiptPage);
    ASSERT_TRUE(till.loaded());
    till.run(QStringLiteral("window.ask('Keuken');"));
    EXPECT_EQ(till.result(), "ok");

    const auto job = testing::on_worker_thread([] { return requested_socket_->next_job(60s); });
    ASSERT_TRUE(job) << daemon_->error_log();
    EXPECT_TRUE(job->starts_with("%PDF-")) << job->substr(0, 16);
    const std::string text = pdf_text(data_dir_.path(), *job);
    for (const char* line : {"Bon 1", "Koffie 2,50", "Pagina twee"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " in:\n" << text;
    }
    // Text as text: no page drawn as a picture.
    EXPECT_EQ(job->find("/Subtype /Image"), std::string::npos);

    const auto jobs = daemon_->jobs(kRequested);
    ASSERT_EQ(jobs.size(), requested_jobs + 1);
    EXPECT_EQ(jobs.back().format, "application/pdf");
    EXPECT_EQ(jobs.back().title, "");
    EXPECT_EQ(daemon_->jobs(kOperators).size(), operators_jobs);
    EXPECT_TRUE(logged("Printen (bon) naar 'Keuken'")) << log();
    EXPECT_TRUE(wait_for([] { return default_printer_name() == kOperators; }));
    EXPECT_TRUE(wait_for([] { return logged("Standaardprinter teruggezet: 'Bon'"); })) << log();
    EXPECT_EQ(dialogs.seen(), 0);
}

TEST_F(TillPrint, TheJobGoesToTheRequestedPrinterWhenTheDefaultIsBackFirst) {
    // An earlier request's restore may put the operator's default back between the switch and
    // the page's print; here it comes at once.
    const std::size_t operators_jobs = daemon_->jobs(kOperators).size();
    TillWindow till(
        app_, data_dir_.path(),
        {.silent_print = true, .restore_after_switch = 0ms, .restore_after_print = kNever},
        kReceiptPage);
    ASSERT_TRUE(till.loaded());
    till.run(QStringLiteral("window.ask(' Keuken ');"));
    EXPECT_EQ(till.result(), "ok");
    const auto job = testing::on_worker_thread([] { return requested_socket_->next_job(60s); });
    ASSERT_TRUE(job) << daemon_->error_log();
    EXPECT_TRUE(job->starts_with("%PDF-"));
    EXPECT_EQ(default_printer_name(), kOperators);
    EXPECT_EQ(daemon_->jobs(kOperators).size(), operators_jobs);
}

TEST_F(TillPrint, KeepsItsZoom) {
    TillWindow till(app_, data_dir_.path(), silent(), kReceiptPage);
    // As the till opens: the zoom of the settings (90 % when none is stored), on every load.
    connect_page_load(&till.view());
    till.view().setZoomFactor(zoom_factor());
    ASSERT_TRUE(till.loaded());
    const auto page_zoom = [&] {
        return till.value(QStringLiteral("window.devicePixelRatio")).toDouble();
    };
    ASSERT_NEAR(page_zoom(), 0.9, 1e-3);

    till.run(QStringLiteral("window.ask('Keuken');"));
    EXPECT_EQ(till.result(), "ok");
    ASSERT_TRUE(testing::on_worker_thread([] { return requested_socket_->next_job(60s); }));
    wait_for([] { return false; }, 500ms);  // the page settles after printing
    EXPECT_DOUBLE_EQ(till.view().zoomFactor(), 0.9);
    EXPECT_NEAR(page_zoom(), 0.9, 1e-3);
}

TEST_F(TillPrint, RefusalReachesThePageAndItsOwnPrintAsksTheOperator) {
    const struct {
        bool silent;
        const char* printer;
        int dialogs;
        const char* log_line;
    } cases[] = {
        // Silent printing off: the page's own print opens the dialog, which the operator cancels.
        {false, "Keuken", 1,
         "Printen (bon) naar 'Keuken' niet via de app: stil printen staat uit \xE2\x80\x94 de "
         "kassa print zelf op de standaardprinter."},
        // Silent printing on, unknown printer: the page's own print goes to the default printer.
        {true, "Nergens", 0,
         "Printen (bon) naar 'Nergens' niet via de app: printer niet gevonden in Windows "
         "\xE2\x80\x94 de kassa print zelf op de standaardprinter."},
    };
    for (const auto& c : cases) {
        const std::size_t operators_jobs = daemon_->jobs(kOperators).size();
        const std::size_t requested_jobs = daemon_->jobs(kRequested).size();
        DialogWatch dialogs;
        TillWindow till(app_, data_dir_.path(),
                        {.silent_print = c.silent, .restore_after_switch = kNever}, kReceiptPage);
        ASSERT_TRUE(till.loaded());
        till.run(QStringLiteral("window.ask('%1');").arg(QString::fromUtf8(c.printer)));
        EXPECT_EQ(till.result(), "fail: printen via de app niet gelukt") << c.printer;
        EXPECT_TRUE(logged(c.log_line)) << log();
        EXPECT_EQ(default_printer_name(), kOperators);
        if (c.dialogs > 0) {
            EXPECT_TRUE(wait_for([&] { return dialogs.seen() == c.dialogs; }));
        } else {
            const auto job =
                testing::on_worker_thread([] { return operators_socket_->next_job(60s); });
            EXPECT_TRUE(job && job->starts_with("%PDF-")) << daemon_->error_log();
            EXPECT_EQ(dialogs.seen(), 0);
        }
        // Only the operator's default printer can have had a job, and only without the dialog.
        EXPECT_EQ(daemon_->jobs(kOperators).size(), operators_jobs + (c.dialogs > 0 ? 0 : 1));
        EXPECT_EQ(daemon_->jobs(kRequested).size(), requested_jobs);
    }
}

TEST_F(TillPrint, TheDialogKeepsTheOperatorsChoices) {
    const std::filesystem::path file = data_dir_.path() / "bon.pdf";
    const std::size_t requested_jobs = daemon_->jobs(kRequested).size();
    struct Choice {
        QString printer;  // as the dialog lists it
        QString file;
        int copies;
        int from_page;  // 0: all pages
    };
    const Choice to_printer{QStringLiteral("Keuken"), {}, 2, 2};
    const Choice to_file{QStringLiteral("Print to File (PDF)"),
                         QString::fromStdString(file.string()), 1, 0};
    for (const Choice& choice : {to_printer, to_file}) {
        DialogWatch dialogs([&](QPrintDialog& dialog) {
            auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
            printers->setCurrentIndex(printers->findText(choice.printer));
            if (!choice.file.isEmpty()) {
                dialog.findChild<QLineEdit*>(QStringLiteral("filename"))->setText(choice.file);
            }
            dialog.findChild<QSpinBox*>(QStringLiteral("copies"))->setValue(choice.copies);
            if (choice.from_page > 0) {
                dialog.findChild<QRadioButton*>(QStringLiteral("printRange"))->setChecked(true);
                dialog.findChild<QSpinBox*>(QStringLiteral("from"))->setValue(choice.from_page);
                dialog.findChild<QSpinBox*>(QStringLiteral("to"))->setValue(choice.from_page);
            }
            dialog.accept();
        });
        TillWindow till(app_, data_dir_.path(), {.silent_print = false}, kReceiptPage);
        ASSERT_TRUE(till.loaded());
        till.run(QStringLiteral("window.print();"));
        ASSERT_TRUE(wait_for([&] { return dialogs.seen() == 1; }));
        if (choice.file.isEmpty()) {
            const auto job =
                testing::on_worker_thread([] { return requested_socket_->next_job(60s); });
            ASSERT_TRUE(job) << daemon_->error_log();
            // The queue's device gets every copy of page 2 alone.
            std::size_t copies = 0;
            for (std::size_t at = 0; (at = job->find("%PDF-", at)) != std::string::npos; ++at) {
                ++copies;
            }
            EXPECT_EQ(copies, 2u);
            const std::string text = pdf_text(data_dir_.path(), *job);
            EXPECT_NE(text.find("Pagina twee"), std::string::npos) << text;
            EXPECT_EQ(text.find("Bon 1"), std::string::npos) << text;
        } else {
            ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(file); }));
            wait_for([] { return false; }, 200ms);
            const std::string text = pdf_text(data_dir_.path(), read_file(file).value_or(""));
            EXPECT_NE(text.find("Bon 1"), std::string::npos) << text;
            EXPECT_NE(text.find("Pagina twee"), std::string::npos) << text;
        }
    }
    EXPECT_EQ(daemon_->jobs(kRequested).size(), requested_jobs + 1);
    EXPECT_EQ(default_printer_name(), kOperators);
}

TEST_F(TillPrint, AJobThePrintSystemRefusesRejectsAndThePagePrintsByItself) {
    ASSERT_EQ(daemon_->reject_jobs(testing::kThird), "");
    const std::size_t operators_jobs = daemon_->jobs(kOperators).size();
    TillWindow till(app_, data_dir_.path(), silent(), kReceiptPage);
    ASSERT_TRUE(till.loaded());
    till.run(QStringLiteral("window.ask('Etiket');"));
    EXPECT_EQ(till.result(), "fail: printen via de app niet gelukt");
    EXPECT_TRUE(
        logged("Printen (bon) naar 'Etiket' niet via de app: kon printtaak niet starten op "
               "'Etiket' \xE2\x80\x94 de kassa print zelf op de standaardprinter."))
        << log();
    // The operator's default is back at once, and the page's own print goes there.
    EXPECT_EQ(default_printer_name(), kOperators);
    const auto job = testing::on_worker_thread([] { return operators_socket_->next_job(60s); });
    ASSERT_TRUE(job && job->starts_with("%PDF-")) << daemon_->error_log();
    EXPECT_EQ(daemon_->jobs(kOperators).size(), operators_jobs + 1);
}

}  // namespace
}  // namespace brisko
