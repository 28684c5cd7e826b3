// The till and customer-display windows as the shell makes them, driven by a page that asks the
// shell for things in a hurry: saving as PDF, printing, closing and opening windows, in every
// order, against the real browser engine and a private cupsd.

#include <gtest/gtest.h>

#include <QPointer>
#include <QPrintDialog>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/data_dir.h"
#include "common/file_io.h"
#include "common/settings.h"
#include "main/pdf/page_pdf_line.h"
#include "main/pdf/pdf_file.h"
#include "main/pdf/save_window_pdf.h"
#include "main/pos_window.h"
#include "main/windows.h"
#include "opi/opi_shared.h"
#include "opi/routes/payment_registry.h"
#include "src/native/test_box_operator.h"
#include "support/fixed_reply_server.h"
#include "support/opener_stand_in.h"
#include "support/print_system_fixture.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::kOperators;
using testing::wait_for;

// The till site: every address of its host gives this page.
constexpr char kTillPage[] = R"(<!doctype html><html><head><meta charset="utf-8">
<title>Kassa</title></head><body><h1>Bon 1</h1><p>Koffie 2,50</p></body></html>)";
constexpr char kHtmlHead[] = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n";

constexpr char kCtrlS[] =
    "document.body.dispatchEvent(new KeyboardEvent('keydown', "
    "{key: 's', ctrlKey: true, bubbles: true}));";

// The print dialogs that open: how many, and how many at once at most. Each is cancelled as soon
// as seen when `cancel` holds; otherwise they stay until cancel_all().
class PrintDialogs {
  public:
    explicit PrintDialogs(bool cancel) : cancel_(cancel) {
        QObject::connect(&poll_, &QTimer::timeout, [this] { look(); });
        poll_.start(10);
    }
    int opened() const { return opened_; }
    int most_at_once() const { return most_at_once_; }
    void cancel_all() {
        cancel_ = true;
        look();
    }

  private:
    void look() {
        int visible = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QPrintDialog*>(widget);
            if (dialog == nullptr || !dialog->isVisible()) continue;
            ++visible;
            if (!dialog->property("counted").toBool()) {
                dialog->setProperty("counted", true);
                ++opened_;
            }
            if (cancel_) dialog->reject();
        }
        most_at_once_ = std::max(most_at_once_, visible);
    }

    bool cancel_;
    QTimer poll_;
    int opened_ = 0;
    int most_at_once_ = 0;
};

class TillPage : public testing::PrintSystemTest {
  protected:
    void SetUp() override {
        PrintSystemTest::SetUp();
        app_.set_program_end([this](int code) { ends_.push_back(code); });
        std::error_code ignored;
        fs::remove_all(pdf_folder(documents_folder(), data_dir()), ignored);
    }

    void TearDown() override {
        // What a failed test left making a PDF is made before its window goes.
        wait_for_page_pdfs(60s);
        // Deleting a window deletes what it owns, such as a print dialog still open, which the
        // list of top-level widgets holds too: only windows still there are deleted.
        std::vector<QPointer<QWebEngineView>> views;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* view = qobject_cast<QWebEngineView*>(widget)) views.emplace_back(view);
        }
        for (const QPointer<QWebEngineView>& view : views) delete view.data();
    }

    QUrl till_url(const char* path = "/") const {
        return QUrl(QString::fromStdString(site_.base_url() + path));
    }

    // A window once its page has loaded.
    static QWebEngineView* loaded(QWebEngineView* view) {
        auto done = std::make_shared<bool>(false);
        QObject::connect(view, &QWebEngineView::loadFinished, view,
                         [done](bool ok) { *done = *done || ok; });
        view->resize(800, 600);
        view->show();
        EXPECT_TRUE(wait_for([&] { return *done; }));
        return view;
    }

    // The till as the shell opens it: the settings' zoom, closing watched.
    QWebEngineView* open_till(const WindowPrinting& printing = {.silent_print = true}) {
        return loaded(make_till_window(app_, till_url(), printing));
    }

    QWebEngineView* open_display() {
        QWebEngineView* display =
            make_pos_window(app_, "display", till_url("/?display=1&store=1"),
                            QStringLiteral("Brisko Klantdisplay"), {.silent_print = true});
        app_.add_window("display", display);
        return loaded(display);
    }

    // The value of a script in the page.
    static QVariant value(QWebEngineView* view, const QString& script) {
        std::optional<QVariant> seen;
        view->page()->runJavaScript(script, [&](const QVariant& result) { seen = result; });
        wait_for([&] { return seen.has_value(); });
        return seen.value_or(QVariant());
    }

    // The zoom the page is drawn at.
    static double page_zoom(QWebEngineView* view) {
        return value(view, QStringLiteral("window.devicePixelRatio")).toDouble();
    }

    static int count_logged(const std::string& start) {
        const std::string text = log();
        int count = 0;
        for (std::size_t at = 0; (at = text.find(" - " + start, at)) != std::string::npos; ++at) {
            ++count;
        }
        return count;
    }

    // The windows the page opened: every web view but the shell's own.
    std::vector<QPointer<QWebEngineView>> popups() const {
        std::vector<QPointer<QWebEngineView>> found;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* view = qobject_cast<QWebEngineView*>(widget);
            if (view != nullptr && view != app_.window("kassa") && view != app_.window("display") &&
                view->isVisible()) {
                found.emplace_back(view);
            }
        }
        return found;
    }

    testing::FixedReplyServer site_{kTillPage, kHtmlHead};
    // Takes the files the shell hands to the desktop's PDF viewer.
    testing::OpenerStandIn viewer_;
    std::vector<int> ends_;
};

TEST_F(TillPage, KeepsTheZoomOfTheSettingsAfterEveryRequest) {
    set_setting("zoom", 0.8);
    const struct {
        const char* road;
        bool dialog_mode;
        bool card_payment;
        const char* script;
    } roads[] = {
        {"Ctrl+S", false, false, kCtrlS},
        {"the page's PDF call", false, false, "__BRISKO_DESKTOP__.pdf();"},
        {"a close refused during a card payment", false, true, "window.close();"},
        {"a print in the print-dialog mode", true, false,
         "__briskoPrint({printer: 'Keuken', soort: 'bon'}).catch(function () { "
         "window.print(); });"},
    };
    for (const auto& r : roads) {
        const std::shared_ptr<OpiShared> opi = create_opi_shared(LogCallback());
        if (r.card_payment) {
            app_.services().agent = AgentHandle{"https://k.test", LogCallback(), opi};
            ASSERT_TRUE(begin_payment(opi->state, "1.00", "", "127.0.0.1:4100"));
        }
        const QPointer<QWebEngineView> till = open_till({.silent_print = !r.dialog_mode});
        ASSERT_NEAR(page_zoom(till), 0.8, 1e-3) << r.road;
        const std::size_t opened = viewer_.runs_now().size();
        const testing::Operator person(QMessageBox::Ok);
        const PrintDialogs dialogs(true);

        till->page()->runJavaScript(QString::fromUtf8(r.script));
        ASSERT_TRUE(wait_for([&] {
            return viewer_.runs_now().size() > opened || person.seen() || dialogs.opened() > 0;
        })) << r.road;
        ASSERT_TRUE(till) << r.road;
        EXPECT_TRUE(wait_for([&] { return std::abs(page_zoom(till) - 0.8) < 1e-3; }))
            << r.road << ": drawn at " << page_zoom(till);
        EXPECT_DOUBLE_EQ(till->zoomFactor(), 0.8) << r.road;

        app_.services().agent.reset();
        delete till.data();
    }
}

TEST_F(TillPage, AWindowClosedWhileItsPdfIsMadeClosesOnceItIsMade) {
    const struct {
        const char* label;  // the window whose page asks
        std::string script;
    } cases[] = {
        {"kassa", "__BRISKO_DESKTOP__.pdf(); window.close();"},
        {"kassa", "__BRISKO_DESKTOP__.pdf(); setTimeout(function () { window.close(); }, 50);"},
        {"display", "__BRISKO_DESKTOP__.pdf(); window.close();"},
        {"display", "__BRISKO_DESKTOP__.pdf(); setTimeout(function () { window.close(); }, 50);"},
        {"kassa", kCtrlS + std::string(" window.close();")},
    };
    for (const auto& c : cases) {
        const std::string label = c.label;
        const QPointer<QWebEngineView> till = open_till();
        const QPointer<QWebEngineView> display = open_display();
        const QPointer<QWebEngineView> asking = label == "kassa" ? till : display;
        const int saved = count_logged("PDF opgeslagen: ");
        ends_.clear();

        asking->page()->runJavaScript(QString::fromStdString(c.script));
        ASSERT_TRUE(wait_for([&] { return asking.isNull(); })) << label << ": " << c.script;
        // The engine finished the PDF first, and it was shown.
        EXPECT_EQ(count_logged("PDF opgeslagen: "), saved + 1) << c.script << log();
        EXPECT_EQ(viewer_.runs(saved + 1).size(), static_cast<std::size_t>(saved + 1));
        EXPECT_EQ(count_logged("PDF opslaan mislukt"), 0) << log();
        if (label == "kassa") {
            // The till takes the customer display and the program with it.
            EXPECT_TRUE(wait_for([&] { return display.isNull(); })) << c.script;
            EXPECT_EQ(ends_, std::vector<int>{0});
            EXPECT_LT(log().rfind("PDF opgeslagen: "), log().rfind(" - Kassa gesloten.\n"));
        } else {
            // The customer display goes alone.
            ASSERT_TRUE(till);
            EXPECT_TRUE(till->isVisible());
            EXPECT_EQ(ends_, std::vector<int>{});
            EXPECT_EQ(value(till, QStringLiteral("document.title")).toString(), "Kassa");
            delete till.data();
        }
    }
}

TEST_F(TillPage, AWindowClosedBeforeItsPdfIsStartedGoesWithoutIt) {
    // The operator presses Ctrl+S and closes the window at once, before the engine has begun.
    for (const std::string label : {"kassa", "display"}) {
        const QPointer<QWebEngineView> till = open_till();
        const QPointer<QWebEngineView> display = open_display();
        const QPointer<QWebEngineView> asking = label == "kassa" ? till : display;
        ends_.clear();
        save_window_pdf(app_, label);
        EXPECT_TRUE(asking->close());
        ASSERT_TRUE(wait_for([&] { return asking.isNull(); })) << label;
        EXPECT_EQ(ends_, label == "kassa" ? std::vector<int>{0} : std::vector<int>{});
        if (label == "display") {
            // The till goes on, and saves as before.
            save_window_pdf(app_, "kassa");
            EXPECT_TRUE(wait_for([&] { return count_logged("PDF opgeslagen: ") == 1; })) << log();
        }
        EXPECT_EQ(count_logged("PDF opgeslagen: "), label == "kassa" ? 0 : 1) << log();
        EXPECT_EQ(count_logged("PDF opslaan mislukt"), 0) << log();
        delete till.data();
        delete display.data();
        std::error_code ignored;
        fs::remove(data_dir() / "log.txt", ignored);
    }
}

TEST_F(TillPage, TheProgramEndsAfterTheCustomerDisplaysPdfIsMade) {
    const QPointer<QWebEngineView> till = open_till();
    const QPointer<QWebEngineView> display = open_display();
    display->page()->runJavaScript(QStringLiteral("__BRISKO_DESKTOP__.pdf();"));
    ASSERT_TRUE(wait_for([&] { return PagePdfLine::of(*display->page()).busy(); }));

    // The operator closes the till: the program ends, and its windows go as the program's end
    // takes them, once the engine is done with their pages.
    EXPECT_TRUE(till->close());
    ASSERT_TRUE(wait_for([&] { return till.isNull(); }));
    EXPECT_EQ(ends_, std::vector<int>{0});
    wait_for_page_pdfs(60s);
    EXPECT_EQ(count_logged("PDF opgeslagen: "), 1) << log();
    EXPECT_FALSE(display && PagePdfLine::of(*display->page()).busy());
    delete display.data();
}

TEST_F(TillPage, AWindowClosedWhileItsPrintIsMadePrintsFirst) {
    const QPointer<QWebEngineView> till = open_till();
    const std::size_t jobs = daemon_->jobs(kOperators).size();
    till->page()->runJavaScript(
        QStringLiteral("window.print(); setTimeout(function () { window.close(); }, 0);"));
    ASSERT_TRUE(wait_for([&] { return till.isNull(); }));
    const auto job = testing::on_worker_thread([] { return operators_socket_->next_job(60s); });
    ASSERT_TRUE(job) << daemon_->error_log();
    EXPECT_TRUE(job->starts_with("%PDF-"));
    EXPECT_EQ(daemon_->jobs(kOperators).size(), jobs + 1);
    EXPECT_EQ(ends_, std::vector<int>{0});
}

TEST_F(TillPage, RequestsThatComeWhileAPdfIsMadeAreEachCarriedOutAfterIt) {
    const struct {
        const char* script;
        int pdfs;
        int prints;
    } cases[] = {
        {"__BRISKO_DESKTOP__.pdf(); __BRISKO_DESKTOP__.pdf();", 2, 0},
        {"for (var i = 0; i < 30; ++i) __BRISKO_DESKTOP__.pdf();", 30, 0},
        {"window.print(); __BRISKO_DESKTOP__.pdf(); window.print();", 1, 2},
    };
    for (const auto& c : cases) {
        const QPointer<QWebEngineView> till = open_till();
        const int saved = count_logged("PDF opgeslagen: ");
        const std::size_t jobs = daemon_->jobs(kOperators).size();
        const testing::Operator person(QMessageBox::Ok);

        till->page()->runJavaScript(QString::fromUtf8(c.script));
        ASSERT_TRUE(
            wait_for([&] { return count_logged("PDF opgeslagen: ") == saved + c.pdfs; }, 60s))
            << c.script << "\n"
            << log();
        for (int i = 0; i < c.prints; ++i) {
            const auto job =
                testing::on_worker_thread([] { return operators_socket_->next_job(60s); });
            ASSERT_TRUE(job && job->starts_with("%PDF-")) << c.script << daemon_->error_log();
        }
        // None failed, none was refused, and the till page runs.
        EXPECT_FALSE(person.seen()) << c.script;
        EXPECT_EQ(count_logged("PDF opslaan mislukt"), 0) << log();
        EXPECT_EQ(log().find("Ok(())"), std::string::npos) << log();
        EXPECT_EQ(log().find("mislukt"), std::string::npos) << log();
        EXPECT_EQ(daemon_->jobs(kOperators).size(), jobs + c.prints);
        EXPECT_EQ(value(till, QStringLiteral("1 + 1")).toInt(), 2);
        // Saves within one second share their name: the file is whole all the same.
        const fs::path folder = pdf_folder(documents_folder(), data_dir());
        for (const auto& entry : fs::directory_iterator(folder)) {
            EXPECT_TRUE(read_file(entry.path()).value_or("").starts_with("%PDF-")) << entry.path();
        }
        delete till.data();
    }
}

TEST_F(TillPage, NewWindowsAreDecidedOnTheAddressThePageAskedFor) {
    const QPointer<QWebEngineView> till = open_till();
    const struct {
        const char* script;
        bool opens;
    } cases[] = {
        {"window.open('javascript:document.title = \"in het venster\"');", false},
        {"window.open(' JavaScript:opener.document.title = \"via het venster\"');", false},
        // past the page's window.open: the engine's own way of asking
        {"var a = document.createElement('a'); a.href = 'javascript:1'; a.target = '_blank'; "
         "document.body.appendChild(a); a.click();",
         false},
        {"var f = document.createElement('iframe'); document.body.appendChild(f); "
         "f.contentWindow.open('javascript:1');",
         false},
        {"window.open();", true},
        {"window.open('');", true},
        {"window.open('about:blank');", true},
        {"window.open('/bon/2');", true},
    };
    for (const auto& c : cases) {
        // A last window that is allowed: once it is there, the one asked for before it has been
        // decided.
        till->page()->runJavaScript(QStringLiteral("document.title = 'Kassa'; ") +
                                    QString::fromUtf8(c.script) +
                                    QStringLiteral(" window.open('about:blank#laatste');"));
        ASSERT_TRUE(wait_for([&] {
            const auto found = popups();
            return std::any_of(found.begin(), found.end(), [](const auto& view) {
                return view->page()->url() == QUrl(QStringLiteral("about:blank#laatste"));
            });
        })) << c.script;
        EXPECT_EQ(popups().size(), c.opens ? 2u : 1u) << c.script;
        EXPECT_EQ(value(till, QStringLiteral("document.title")).toString(), "Kassa") << c.script;
        for (const auto& view : popups()) delete view.data();
    }
}

TEST_F(TillPage, WindowsThePageOpenedCloseOnTheirOwnOrTheOpenersClose) {
    const QPointer<QWebEngineView> till = open_till();
    const struct {
        const char* open;
        bool own_close;  // else the opener's
    } cases[] = {
        {"window.w = window.open('/bon/1');", false},
        {"window.w = window.open('/bon/1');", true},
        {"window.w = window.open('about:blank');", false},
        {"window.w = window.open();", true},
    };
    for (int round = 0; round < 3; ++round) {
        for (const auto& c : cases) {
            till->page()->runJavaScript(QString::fromUtf8(c.open));
            ASSERT_TRUE(wait_for([&] { return popups().size() == 1; })) << c.open;
            const QPointer<QWebEngineView> popup = popups().front();
            const QPointer<QWebEnginePage> page = popup->page();
            if (c.own_close) {
                popup->page()->runJavaScript(QStringLiteral("window.close();"));
            } else {
                EXPECT_TRUE(value(till, QStringLiteral("w.close(); w.closed")).toBool());
            }
            // The window and its page go.
            EXPECT_TRUE(wait_for([&] { return popup.isNull() && page.isNull(); }))
                << c.open << (c.own_close ? " own close" : " opener's close");
            EXPECT_TRUE(popups().empty());
        }
    }
    // The till's own close keeps its meaning: the shell closes it.
    ASSERT_TRUE(till);
    till->page()->runJavaScript(QStringLiteral("window.close();"));
    EXPECT_TRUE(wait_for([&] { return till.isNull(); }));
    EXPECT_EQ(ends_, std::vector<int>{0});
}

TEST_F(TillPage, OnePrintDialogAtATime) {
    const QPointer<QWebEngineView> till = open_till({.silent_print = false});
    int requested = 0;
    QObject::connect(till.data(), &QWebEngineView::printRequested, [&] { ++requested; });
    PrintDialogs dialogs(false);

    till->page()->runJavaScript(QStringLiteral("for (var i = 0; i < 5; ++i) window.print();"));
    ASSERT_TRUE(wait_for([&] { return requested == 5 && dialogs.opened() > 0; }));
    till->page()->runJavaScript(QStringLiteral("window.print();"));
    ASSERT_TRUE(wait_for([&] { return requested == 6; }));
    QCoreApplication::processEvents();
    dialogs.cancel_all();
    EXPECT_EQ(dialogs.opened(), 1);
    EXPECT_EQ(dialogs.most_at_once(), 1);

    // Once it is closed, the page's next print brings the dialog again.
    till->page()->runJavaScript(QStringLiteral("window.print();"));
    EXPECT_TRUE(wait_for([&] { return dialogs.opened() == 2; }));
    EXPECT_EQ(dialogs.most_at_once(), 1);
}

}  // namespace
}  // namespace brisko
