// The till page's prints against a private cupsd, as a till asks for them: in a hurry, to two
// printers, changing the page right after each request. Every receipt is printed once, at its own
// printer, as the page showed it when it asked; a stopped print system never stops the page.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPrintDialog>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "main/pos_window.h"
#include "src/native/default_printer.h"
#include "support/fixed_reply_server.h"
#include "support/print_system_fixture.h"
#include "support/till_window.h"

namespace brisko {
namespace {

using namespace std::chrono_literals;
using testing::kNever;
using testing::kOperators;
using testing::kRequested;
using testing::TillWindow;
using testing::wait_for;

// ask() shows a receipt and asks for it at once; the page goes on as a till does. Every outcome
// is noted in `results`; the largest pause between two of the page's timer runs in `gap`.
constexpr char kTillPage[] = R"(<!doctype html><html><head><meta charset="utf-8">
<title>Kassa</title></head><body><h1 id="bon">-</h1><p>Koffie 2,50</p>
<script>
window.results = [];
window.show = function (text) { document.getElementById("bon").textContent = text; };
window.ask = function (text, printer) {
  show(text);
  return __briskoPrint({ printer: printer, soort: "bon" }).then(
    function () { results.push(text + " ok"); },
    function (e) { results.push(text + " " + e.message); });
};
window.pause = function (ms) { return new Promise(function (done) { setTimeout(done, ms); }); };
window.gap = 0;
window.ticks = 0;
var last = performance.now();
setInterval(function () {
  var now = performance.now();
  gap = Math.max(gap, now - last);
  last = now;
  ++ticks;
}, 20);
</script></body></html>)";

class TillReceipts : public testing::PrintSystemTest {
  protected:
    static WindowPrinting silent() {
        return {.silent_print = true, .restore_after_switch = kNever, .restore_after_print = 50ms};
    }

    // The receipts that reach `socket`, each checked for its own text alone among `all`.
    static void expect_receipts(testing::CaptureSocket& socket,
                                const std::vector<std::string>& receipts,
                                const std::vector<std::string>& all, const std::string& folder,
                                const char* what) {
        for (const std::string& receipt : receipts) {
            const auto job = testing::on_worker_thread([&] { return socket.next_job(60s); });
            ASSERT_TRUE(job && job->starts_with("%PDF-")) << receipt << " at " << what;
            const std::string text = testing::pdf_text(folder, *job);
            EXPECT_NE(text.find(receipt), std::string::npos) << receipt << " at " << what << ":\n"
                                                             << text;
            for (const std::string& other : all) {
                if (other == receipt) continue;
                EXPECT_EQ(text.find(other), std::string::npos) << other;
            }
            EXPECT_EQ(text.find("volgende"), std::string::npos) << receipt << ":\n" << text;
        }
    }
};

TEST_F(TillReceipts, EveryReceiptOnceAtItsOwnPrinterWithItsOwnContent) {
    const struct {
        const char* order;
        const char* script;
        std::vector<std::string> bon;     // receipts for the operator's printer, in order
        std::vector<std::string> keuken;  // and for the requested one
    } cases[] = {
        {"two at 0 ms",
         "ask('R11', 'Bon'); ask('R12', 'Keuken'); show('volgende');",
         {"R11"},
         {"R12"}},
        {"two at 20 ms",
         "ask('R21', 'Keuken'); pause(20).then(function () { ask('R22', 'Bon'); "
         "show('volgende'); });",
         {"R22"},
         {"R21"}},
        {"three at 0 ms: A, B, A",
         "ask('R31', 'Bon'); ask('R32', 'Keuken'); ask('R33', 'Bon'); show('volgende');",
         {"R31", "R33"},
         {"R32"}},
        {"three at 20 ms: B, A, B",
         "ask('R41', 'Keuken'); pause(20).then(function () { ask('R42', 'Bon'); return "
         "pause(20); }).then(function () { ask('R43', 'Keuken'); show('volgende'); });",
         {"R42"},
         {"R41", "R43"}},
        {"the same printer twice at 0 ms",
         "ask('R51', 'Keuken'); ask('R52', 'Keuken'); show('volgende');",
         {},
         {"R51", "R52"}},
        {"six awaited, each shown just before its request",
         "(async function () { for (var i = 1; i <= 6; ++i) await ask('R6' + i, i % 2 ? 'Bon' : "
         "'Keuken'); show('volgende'); })();",
         {"R61", "R63", "R65"},
         {"R62", "R64", "R66"}},
    };
    TillWindow till(app_, data_dir_.path(), silent(), kTillPage);
    ASSERT_TRUE(till.loaded());
    for (const auto& c : cases) {
        const std::size_t bon_jobs = daemon_->jobs(kOperators).size();
        const std::size_t keuken_jobs = daemon_->jobs(kRequested).size();
        std::vector<std::string> all = c.bon;
        all.insert(all.end(), c.keuken.begin(), c.keuken.end());
        till.run(QStringLiteral("results = [];") + QString::fromUtf8(c.script));

        // Every promise resolved once the print system had its job.
        const std::string results = till.text_once(
            QStringLiteral("results.slice().sort().join(',')"),
            [&](const std::string& seen) {
                return static_cast<std::size_t>(std::count(seen.begin(), seen.end(), ',')) + 1 ==
                       all.size();
            },
            60s);
        std::vector<std::string> expected;
        for (const std::string& receipt : all) expected.push_back(receipt + " ok");
        std::sort(expected.begin(), expected.end());
        std::string joined;
        for (const std::string& r : expected) joined += (joined.empty() ? "" : ",") + r;
        ASSERT_EQ(results, joined) << c.order << "\n" << log();
        EXPECT_EQ(daemon_->jobs(kOperators).size(), bon_jobs + c.bon.size()) << c.order;
        EXPECT_EQ(daemon_->jobs(kRequested).size(), keuken_jobs + c.keuken.size()) << c.order;
        expect_receipts(*operators_socket_, c.bon, all, data_dir_.path(), c.order);
        expect_receipts(*requested_socket_, c.keuken, all, data_dir_.path(), c.order);
    }
    EXPECT_TRUE(wait_for([] { return default_printer_name() == kOperators; }));
}

TEST_F(TillReceipts, APagesOwnPrintIsThePageAsItWasAtTheCall) {
    // The page shows the next sale at once; the print shows the receipt, 3 of 3 each way.
    const struct {
        bool silent;
        testing::CaptureSocket* socket;  // where the print goes
    } ways[] = {
        {true, operators_socket_},   // silently to the default printer
        {false, requested_socket_},  // through the dialog, accepted after the page moved on
    };
    for (const auto& way : ways) {
        const testing::DialogWatch dialogs([](QPrintDialog& dialog) {
            auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
            printers->setCurrentIndex(printers->findText(QString::fromUtf8(kRequested)));
            dialog.accept();
        });
        TillWindow till(app_, data_dir_.path(), {.silent_print = way.silent}, kTillPage);
        ASSERT_TRUE(till.loaded());
        for (int round = 1; round <= 3; ++round) {
            const std::string receipt = "P" + std::to_string(round);
            till.run(QString::fromStdString("show('" + receipt +
                                            "'); window.print(); show('volgende');"));
            expect_receipts(*way.socket, {receipt}, {receipt}, data_dir_.path(),
                            way.silent ? "silent" : "dialog");
        }
        EXPECT_EQ(dialogs.seen(), way.silent ? 0 : 3);
    }
}

TEST_F(TillReceipts, TheCopyShowsWhatThePageShows) {
    // What scripts did to the page: field values, a choice, rules added to a style sheet, an open
    // shadow root, a drawing; and what the page never shows: its <noscript>.
    TillWindow till(app_, data_dir_.path(), silent(), kTillPage);
    ASSERT_TRUE(till.loaded());
    till.run(QStringLiteral(R"js(
      document.body.insertAdjacentHTML("beforeend",
        "<input id=veld value=LEEG><textarea id=vak>LEEG</textarea>" +
        "<select id=keuze><option>KEUZE1<option>KEUZE2</select>" +
        "<p id=weg>VERBORGEN</p><p id=erbij>-</p><div id=host></div><noscript>ZONDERSCRIPT</noscript>" +
        "<style id=stijl></style><canvas id=doek width=40 height=20></canvas>");
      var pen = document.getElementById("doek").getContext("2d");
      pen.fillStyle = "#c00";
      pen.fillRect(0, 0, 40, 20);
      document.getElementById("veld").value = "INGEVULD";
      document.getElementById("vak").value = "TEKSTVAK";
      document.getElementById("keuze").selectedIndex = 1;
      var sheet = document.getElementById("stijl").sheet;
      sheet.insertRule("#weg { display: none }");
      sheet.insertRule("#erbij::after { content: 'REGELTEKST' }");
      document.getElementById("host").attachShadow({ mode: "open" }).innerHTML =
        "<b>SCHADUW</b>";
      ask("K1", "Keuken");
      document.body.textContent = "volgende";
    )js"));
    const auto job = testing::on_worker_thread([] { return requested_socket_->next_job(60s); });
    ASSERT_TRUE(job && job->starts_with("%PDF-")) << daemon_->error_log();
    const std::string text = testing::pdf_text(data_dir_.path(), *job);
    for (const char* shown : {"K1", "INGEVULD", "TEKSTVAK", "KEUZE2", "REGELTEKST", "SCHADUW"}) {
        EXPECT_NE(text.find(shown), std::string::npos) << shown << " in:\n" << text;
    }
    for (const char* hidden : {"LEEG", "KEUZE1", "VERBORGEN", "ZONDERSCRIPT", "volgende"}) {
        EXPECT_EQ(text.find(hidden), std::string::npos) << hidden << " in:\n" << text;
    }
    EXPECT_NE(job->find("/Subtype /Image"), std::string::npos);  // the drawing, as a picture
}

TEST_F(TillReceipts, ALargePageFromItsSitePrintsAsItWasWithWhatItLoadsFromThere) {
    // A till page as a web application makes it: megabytes of style rules in the page, and a
    // font from its own site, which the site lets only its own pages use (no CORS headers).
    const std::string font =
        read_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf").value_or("");
    ASSERT_FALSE(font.empty());
    const std::string page = std::string(kTillPage).replace(
        std::string(kTillPage).find("</head>"), 7,
        "<style>@font-face { font-family: Eigen; src: url(/eigen.ttf); }"
        "#bon { font-family: Eigen, sans-serif; }</style></head>");
    const testing::ReplyServer site([&](testing::ReplyServer::Socket& client, int index) {
        // The page first; whatever else is asked of the site gets the font.
        testing::ReplyServer::send(
            client, index == 0
                        ? "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                          "Content-Length: " +
                              std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page
                        : "HTTP/1.1 200 OK\r\nContent-Type: font/ttf\r\n"
                          "Content-Length: " +
                              std::to_string(font.size()) + "\r\nConnection: close\r\n\r\n" + font);
    });
    TillWindow till(app_, QUrl(QString::fromStdString(site.base_url() + "/kassa")), silent());
    ASSERT_TRUE(till.loaded());
    // About 3 MB of rules as the copy writes them out, more than a data address carries; the
    // last one shows on the receipt.
    till.run(QStringLiteral(R"js(
      var rules = [];
      for (var i = 0; i < 100000; ++i) rules.push(".regel" + i + " { color: #123456; }");
      rules.push("#bon::after { content: ' EINDREGEL'; }");
      var style = document.createElement("style");
      style.textContent = rules.join("\n");
      document.head.appendChild(style);
      document.fonts.load("16px Eigen").then(function () {
        window.ready = true;
      });
    )js"));
    ASSERT_TRUE(wait_for([&] { return till.value(QStringLiteral("window.ready")).toBool(); }));
    const struct {
        const char* receipt;
        const char* script;
        testing::CaptureSocket* socket;
    } prints[] = {
        {"G1", "results = []; ask('G1', 'Keuken'); show('volgende');", requested_socket_},
        {"G2", "show('G2'); window.print(); show('volgende');", operators_socket_},
    };
    for (const auto& p : prints) {
        till.run(QString::fromUtf8(p.script));
        const auto job = testing::on_worker_thread([&] { return p.socket->next_job(60s); });
        ASSERT_TRUE(job && job->starts_with("%PDF-")) << p.receipt << "\n" << log();
        const std::string text = testing::pdf_text(data_dir_.path(), *job);
        EXPECT_NE(text.find(std::string(p.receipt) + " EINDREGEL"), std::string::npos)
            << p.receipt << " in:\n"
            << text;
        EXPECT_EQ(text.find("volgende"), std::string::npos) << text;
        EXPECT_NE(job->find("DejaVuSerif-Bold"), std::string::npos) << p.receipt;
    }
    EXPECT_EQ(till.value(QStringLiteral("results.join(',')")).toString(), QStringLiteral("G1 ok"));
    EXPECT_EQ(log().find("zonder kopie"), std::string::npos) << log();
}

TEST_F(TillReceipts, BeyondTheCopyBoundARequestIsRefusedAndThePagesOwnPrintPrintsItAsItIs) {
    const struct {
        bool silent;
        testing::CaptureSocket* socket;  // where the page's own print goes
        const char* printer;
    } ways[] = {
        {true, operators_socket_, kOperators},
        {false, requested_socket_, kRequested},  // the operator chooses Keuken in the dialog
    };
    for (const auto& way : ways) {
        const testing::DialogWatch dialogs([](QPrintDialog& dialog) {
            auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
            printers->setCurrentIndex(printers->findText(QString::fromUtf8(kRequested)));
            dialog.accept();
        });
        WindowPrinting printing = silent();
        printing.silent_print = way.silent;
        TillWindow till(app_, data_dir_.path(), printing, kTillPage);
        ASSERT_TRUE(till.loaded());
        const std::size_t bon_jobs = daemon_->jobs(kOperators).size();
        const std::size_t keuken_jobs = daemon_->jobs(kRequested).size();
        // More than the bound, where it does not show.
        till.run(
            QStringLiteral("var verborgen = document.createElement('div'); verborgen.hidden = true;"
                           "verborgen.textContent = 'x'.repeat(33 * 1024 * 1024);"
                           "document.body.appendChild(verborgen);"
                           "ask('T1', 'Keuken').then(function () { window.print(); });"));
        const auto job = testing::on_worker_thread([&] { return way.socket->next_job(60s); });
        ASSERT_TRUE(job && job->starts_with("%PDF-")) << log();
        EXPECT_NE(testing::pdf_text(data_dir_.path(), *job).find("T1"), std::string::npos);
        // Refused: in silent mode since there is no copy, else since the shell does not print.
        EXPECT_EQ(till.value(QStringLiteral("results.join(',')")).toString(),
                  QStringLiteral("T1 printen via de app niet gelukt"));
        if (way.silent) {
            EXPECT_TRUE(
                logged("Printen (bon) naar 'Keuken' niet via de app: de pagina is te groot "
                       "om af te drukken \xE2\x80\x94 de kassa print zelf op de "
                       "standaardprinter."))
                << log();
        }
        EXPECT_TRUE(logged("Printen naar '" + std::string(way.printer) +
                           "' zonder kopie van de pagina (de pagina is te groot om af te drukken) "
                           "\xE2\x80\x94 de pagina wordt afgedrukt zoals ze nu is"))
            << log();
        EXPECT_EQ(daemon_->jobs(kOperators).size(), bon_jobs + (way.silent ? 1 : 0));
        EXPECT_EQ(daemon_->jobs(kRequested).size(), keuken_jobs + (way.silent ? 0 : 1));
        EXPECT_EQ(dialogs.seen(), way.silent ? 0 : 1);
    }
}

TEST_F(TillReceipts, ABurstOfLargeCopiesHoldsNoMoreThanItsShare) {
    TillWindow till(app_, data_dir_.path(), silent(), kTillPage);
    ASSERT_TRUE(till.loaded());
    // A stopped print system keeps the first print waiting for its bounded answer while the
    // copies of the next ones come: the third would hold more than two large copies together.
    daemon_->pause();
    till.run(
        QStringLiteral("var verborgen = document.createElement('div'); verborgen.hidden = true;"
                       "verborgen.textContent = 'x'.repeat(24 * 1024 * 1024);"
                       "document.body.appendChild(verborgen);"
                       "ask('G1', 'Keuken'); ask('G2', 'Keuken'); ask('G3', 'Keuken');"));
    const std::string results = till.text_once(
        QStringLiteral("results.slice().sort().join(',')"),
        [](const std::string& seen) { return std::count(seen.begin(), seen.end(), ',') == 2; },
        120s);
    daemon_->resume();
    EXPECT_EQ(results,
              "G1 printen via de app niet gelukt,G2 printen via de app niet gelukt,"
              "G3 printen via de app niet gelukt");
    EXPECT_TRUE(
        logged("Printen (bon) naar 'Keuken' niet via de app: te veel printopdrachten "
               "tegelijk \xE2\x80\x94 de kassa print zelf op de standaardprinter."))
        << log();
}

TEST_F(TillReceipts, TheDialogAndItsPrinterGoWithTheWindow) {
    // A tray quit deletes the windows while the operator has the print dialog open.
    const testing::DialogWatch dialogs([](QPrintDialog&) {});
    auto till = std::make_unique<TillWindow>(app_, data_dir_.path(),
                                             WindowPrinting{.silent_print = false}, kTillPage);
    ASSERT_TRUE(till->loaded());
    till->run(QStringLiteral("window.print();"));
    ASSERT_TRUE(wait_for([&] { return dialogs.seen() == 1; }));
    QPointer<QPrintDialog> dialog;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<QPrintDialog*>(widget)) dialog = found;
    }
    ASSERT_TRUE(dialog);
    till.reset();
    EXPECT_TRUE(dialog.isNull());
    QCoreApplication::processEvents();
}

TEST_F(TillReceipts, AStoppedPrintSystemNeverStopsThePage) {
    TillWindow till(app_, data_dir_.path(), silent(), kTillPage);
    ASSERT_TRUE(till.loaded());
    daemon_->pause();
    till.run(QStringLiteral("gap = 0; ticks = 0; ask('S1', 'Keuken');"));
    const std::string result = till.text_once(
        QStringLiteral("results.join(',')"), [](const std::string& seen) { return !seen.empty(); },
        120s);
    const double gap = till.value(QStringLiteral("gap")).toDouble();
    const int ticks = till.value(QStringLiteral("ticks")).toInt();
    daemon_->resume();
    RecordProperty("largest_timer_gap_ms", std::to_string(static_cast<int>(gap)));
    // The shell answered, the page's own timer did not: the page prints by itself.
    EXPECT_EQ(result, "S1 printen via de app niet gelukt");
    EXPECT_TRUE(
        logged("Printen (bon) naar 'Keuken' niet via de app: printsysteem antwoordt niet "
               "\xE2\x80\x94 de kassa print zelf op de standaardprinter."))
        << log();
    // The page ran all along: its timer never waited a second.
    EXPECT_GT(ticks, 10);
    EXPECT_LT(gap, 1000.0);

    // The print system is back: the next receipt prints.
    till.run(QStringLiteral("results = []; ask('S2', 'Keuken');"));
    EXPECT_EQ(till.text_once(QStringLiteral("results.join(',')"),
                             [](const std::string& seen) { return !seen.empty(); }),
              "S2 ok");
    expect_receipts(*requested_socket_, {"S2"}, {"S2"}, data_dir_.path(), "after the stop");
}

}  // namespace
}  // namespace brisko
