// Silent printing against a private cupsd: the default-printer switch and its restores, the
// refusals, and the engine printing a page to the switched printer, whose raw queue hands the job
// to a capture socket of the test.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cups/cups.h>
#include <QPrintDialog>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "common/data_dir.h"
#include "common/file_io.h"
#include "main/app.h"
#include "main/page_bridge/injected_script.h"
#include "main/page_bridge/navigation_policy.h"
#include "main/silent_print/default_printer_restore.h"
#include "main/silent_print/kiosk_printing.h"
#include "main/silent_print/print_host.h"
#include "src/native/default_printer.h"
#include "src/native/scoped_env.h"
#include "src/native/test_application.h"
#include "support/cups_daemon.h"
#include "support/temp_data_dir.h"

namespace brisko {
namespace {

using namespace std::chrono_literals;
using testing::CaptureSocket;
using testing::CupsDaemon;
using testing::ScopedEnv;
using testing::TempDataDir;

constexpr char kOperators[] = "Bon";     // the operator's own default printer
constexpr char kRequested[] = "Keuken";  // the printer the page asks for
constexpr char kThird[] = "Etiket";      // another printer the page may ask for
constexpr char kAccented[] = "\xC3\x89tiket";
constexpr auto kNever = std::chrono::hours(1);  // a restore that must not come during a test

// Runs the event loop until `done` holds or `limit` has passed; gives `done()` at the end.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

// The test process's HOME while the suite runs, removed when the process ends: libcups settles
// the user's lpoptions folder per thread at the thread's first call, so it cannot change later.
const std::filesystem::path& home() {
    struct Home {
        Home() {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "brisko-home-XXXXXX").string();
            if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
        }
        ~Home() {
            std::error_code ignored;
            if (!path.empty()) std::filesystem::remove_all(path, ignored);
        }
        std::filesystem::path path;
    };
    static const Home made;
    return made.path;
}

// One cupsd, one HOME and one CUPS_SERVER for the whole suite: libcups settles the server and
// the user's lpoptions per thread at its first call, and the event-loop thread calls it here
// as the shell's does.
class SilentPrintCups : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        testing::test_application();
        daemon_ = new CupsDaemon();
        operators_socket_ = new CaptureSocket();
        requested_socket_ = new CaptureSocket();
        if (home().empty()) {
            failure_ = "cannot make a HOME folder";
            return;
        }
        std::filesystem::create_directories(home() / "etc");
        env_ = new ScopedEnv(ScopedEnv::Changes{{"CUPS_SERVER", daemon_->server()},
                                                {"HOME", home().string()},
                                                {"CUPS_SERVERROOT", (home() / "etc").string()},
                                                {"LPDEST", std::nullopt},
                                                {"PRINTER", std::nullopt}});
        // Forget a server this thread may have settled on before.
        cupsSetServer(nullptr);
        failure_ = daemon_->failure();
        // Bon and Keuken print to the test's sockets; the others are never printed to, so their
        // port only has to be well-formed.
        for (const auto& [queue, port] :
             {std::pair{kOperators, operators_socket_->port()},
              std::pair{kRequested, requested_socket_->port()}, std::pair{kThird, std::uint16_t{9}},
              std::pair{kAccented, std::uint16_t{9}}}) {
            if (failure_.empty()) failure_ = daemon_->add_raw_queue(queue, port);
        }
    }
    static void TearDownTestSuite() {
        delete env_;
        delete requested_socket_;
        delete operators_socket_;
        delete daemon_;
        env_ = nullptr;
        requested_socket_ = operators_socket_ = nullptr;
        daemon_ = nullptr;
    }

    void SetUp() override {
        ASSERT_EQ(failure_, "");
        ASSERT_TRUE(set_default_printer(kOperators)) << daemon_->error_log();
        ASSERT_EQ(default_printer_name(), kOperators);
        saved_default_printer().take();
    }

    static std::string log() { return read_file(data_dir() / "log.txt").value_or(""); }
    static bool logged(const std::string& message) {
        return log().find(" - " + message + "\n") != std::string::npos;
    }
    static QUrl print_address(const std::string& query) {
        return QUrl(QString::fromStdString("https://print.brisko-pos.invalid/?" + query));
    }

    static inline CupsDaemon* daemon_ = nullptr;
    static inline CaptureSocket* operators_socket_ = nullptr;
    static inline CaptureSocket* requested_socket_ = nullptr;
    static inline ScopedEnv* env_ = nullptr;
    static inline std::string failure_;

    TempDataDir data_dir_;
    App app_;
};

TEST_F(SilentPrintCups, RefusalsKeepTheDefaultAndAreLogged) {
    const struct {
        const char* query;
        bool silent;
        std::string_view reason;
        const char* log_line;
    } cases[] = {
        {"printer=Keuken&soort=bon", true, "geen printer opgegeven",
         "Printen (bon) naar 'Keuken' niet via de app: geen printer opgegeven \xE2\x80\x94 de "
         "kassa print zelf op de standaardprinter."},
        {"id=-1&printer=Keuken&soort=bon", true, "geen printer opgegeven", nullptr},
        {"id=2&printer=%20&soort=bon", true, "geen printer opgegeven",
         "Printen (bon) naar ' ' niet via de app: geen printer opgegeven \xE2\x80\x94 de kassa "
         "print zelf op de standaardprinter."},
        {"id=3&printer=Keuken&soort=rapport", false, "stil printen staat uit",
         "Printen (rapport) naar 'Keuken' niet via de app: stil printen staat uit \xE2\x80\x94 "
         "de kassa print zelf op de standaardprinter."},
        {"id=4&printer=Nergens&soort=bon", true, "printer niet gevonden in Windows",
         "Printen (bon) naar 'Nergens' niet via de app: printer niet gevonden in Windows "
         "\xE2\x80\x94 de kassa print zelf op de standaardprinter."},
        // CUPS ignores the case of ASCII letters only, like the comparison with the default.
        {"id=5&printer=%C3%A9tiket&soort=bon", true, "printer niet gevonden in Windows", nullptr},
    };
    for (const auto& c : cases) {
        const auto refusal =
            handle_print_request(app_, "kassa", print_address(c.query),
                                 {.silent_print = c.silent, .restore_after_switch = kNever});
        EXPECT_EQ(refusal, c.reason) << c.query;
        EXPECT_EQ(default_printer_name(), kOperators) << c.query;
        EXPECT_EQ(saved_default_printer().take(), std::nullopt) << c.query;
        if (c.log_line) {
            EXPECT_TRUE(logged(c.log_line)) << c.query << "\n" << log();
        }
    }
    EXPECT_EQ(log().find("Printen (bon) naar 'Keuken'\n"), std::string::npos) << log();
}

TEST_F(SilentPrintCups, TheDefaultInOtherAsciiCasePrintsWithoutSwitching) {
    const auto refusal = handle_print_request(
        app_, "kassa", print_address("id=1&printer=%20bON%20&soort=bon"), {.silent_print = true});
    EXPECT_EQ(refusal, std::nullopt);
    EXPECT_EQ(default_printer_name(), kOperators);
    EXPECT_EQ(saved_default_printer().take(), std::nullopt);  // nothing to restore
    EXPECT_TRUE(logged("Printen (bon) naar ' bON '")) << log();
}

TEST_F(SilentPrintCups, SwitchedPrinterGoesBackAfterPrintDone) {
    // The name with blanks around it switches to the name without them.
    const auto refusal =
        handle_print_request(app_, "kassa", print_address("id=1&printer=+Keuken+&soort=bon"),
                             {.silent_print = true, .restore_after_switch = kNever});
    EXPECT_EQ(refusal, std::nullopt);
    EXPECT_EQ(default_printer_name(), kRequested);
    EXPECT_TRUE(logged("Printen (bon) naar ' Keuken '")) << log();
    handle_print_done(50ms);
    EXPECT_TRUE(wait_for([] { return default_printer_name() == kOperators; }));
    EXPECT_TRUE(wait_for([] { return logged("Standaardprinter teruggezet: 'Bon'"); })) << log();
}

TEST_F(SilentPrintCups, SwitchedPrinterGoesBackWithoutPrintDone) {
    const auto refusal =
        handle_print_request(app_, "kassa", print_address("id=1&printer=Keuken&soort=bon"),
                             {.silent_print = true, .restore_after_switch = 100ms});
    EXPECT_EQ(refusal, std::nullopt);
    EXPECT_TRUE(wait_for([] { return default_printer_name() == kOperators; }));
    EXPECT_TRUE(wait_for([] { return logged("Standaardprinter teruggezet: 'Bon'"); })) << log();
}

TEST_F(SilentPrintCups, SecondSwitchPutsTheOperatorsDefaultBackFirst) {
    const PrintHostOptions options{.silent_print = true, .restore_after_switch = kNever};
    EXPECT_EQ(handle_print_request(app_, "kassa", print_address("id=1&printer=Keuken"), options),
              std::nullopt);
    EXPECT_EQ(handle_print_request(app_, "kassa", print_address("id=2&printer=Etiket"), options),
              std::nullopt);
    EXPECT_EQ(default_printer_name(), kThird);
    // The first request's Bon came back before the second switch, and is kept again.
    EXPECT_TRUE(logged("Standaardprinter teruggezet: 'Bon'")) << log();
    EXPECT_EQ(saved_default_printer().take(), kOperators);

    // An unknown printer after a switch: the pending restore comes first, then the refusal.
    saved_default_printer().store(kOperators);
    EXPECT_EQ(handle_print_request(app_, "kassa", print_address("id=3&printer=Nergens"), options),
              "printer niet gevonden in Windows");
    EXPECT_EQ(default_printer_name(), kOperators);
    EXPECT_EQ(saved_default_printer().take(), std::nullopt);
}

TEST_F(SilentPrintCups, WithoutADefaultBeforeTheSwitchedPrinterStays) {
    std::filesystem::remove(home() / ".cups" / "lpoptions");
    ASSERT_EQ(default_printer_name(), "");
    EXPECT_EQ(handle_print_request(app_, "kassa", print_address("id=1&printer=Keuken"),
                                   {.silent_print = true, .restore_after_switch = kNever}),
              std::nullopt);
    EXPECT_EQ(default_printer_name(), kRequested);
    restore_default_printer();
    EXPECT_EQ(default_printer_name(), kRequested);
    EXPECT_EQ(log().find("teruggezet"), std::string::npos) << log();
}

// A page with the shell's injected script and a navigation handler like the till window's, on
// its own browser profile, in a view that prints as the till's does.
class TillView {
  public:
    TillView(App& app, bool silent)
        : profile_(std::make_unique<QWebEngineProfile>()),
          view_(std::make_unique<QWebEngineView>()) {
        auto* page = new Page(app, silent, profile_.get(), view_.get());
        QWebEngineScript script;
        script.setSourceCode(injected_script());
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        page->scripts().insert(script);
        view_->setPage(page);
        connect_kiosk_printing(view_.get(), silent);
        QObject::connect(view_.get(), &QWebEngineView::printFinished,
                         [this](bool ok) { print_finished_ = ok; });
        QObject::connect(view_.get(), &QWebEngineView::loadFinished,
                         [this](bool ok) { loaded_ = ok; });
        app.add_window("kassa", view_.get());
        // The page's own 15 s timer would also reject; switched off so that every rejection seen
        // is the shell's answer. After a rejection the page prints by itself, as a till does.
        view_->setHtml(QStringLiteral(R"(<!doctype html><html><body><h1>Bon 1</h1><p>Koffie 2,50</p>
<script>
window.setTimeout = function () {};
window.result = "";
window.ask = function (printer) {
  __briskoPrint({ printer: printer, soort: "bon" }).then(
    function () { window.result = "ok"; },
    function (e) { window.result = "fail: " + e.message; window.print(); });
};
</script></body></html>)"),
                       QUrl(QStringLiteral("https://kassa.brisko.test/")));
        view_->resize(400, 300);
        view_->show();
    }
    ~TillView() {
        view_.reset();  // the page goes before its profile
    }

    bool loaded() {
        return wait_for([this] { return loaded_; });
    }

    void run(const QString& script) { view_->page()->runJavaScript(script); }

    // The page's result once it has one; "" when none came.
    std::string result() {
        std::string seen;
        wait_for([&] {
            bool answered = false;
            view_->page()->runJavaScript(QStringLiteral("window.result"),
                                         [&](const QVariant& value) {
                                             seen = value.toString().toStdString();
                                             answered = true;
                                         });
            wait_for([&] { return answered; }, 5s);
            return !seen.empty();
        });
        return seen;
    }

    const std::optional<bool>& print_finished() const { return print_finished_; }
    int print_done_signals() const { return page().done; }
    const std::string& default_after_request() const { return page().default_after_request; }

  private:
    class Page : public QWebEnginePage {
      public:
        Page(App& app, bool silent, QWebEngineProfile* profile, QObject* parent)
            : QWebEnginePage(profile, parent), app_(app), silent_(silent) {}
        int done = 0;
        std::string default_after_request;

      protected:
        bool acceptNavigationRequest(const QUrl& url, NavigationType, bool main_frame) override {
            if (!main_frame) return true;
            switch (decide_navigation(url)) {
                case NavigationAction::allow:
                    return true;
                case NavigationAction::print:
                    handle_print_request(app_, "kassa", url,
                                         {.silent_print = silent_, .restore_after_switch = kNever});
                    default_after_request = default_printer_name();
                    return false;
                case NavigationAction::print_done:
                    ++done;
                    handle_print_done();
                    return false;
                default:
                    return false;
            }
        }

      private:
        App& app_;
        bool silent_;
    };
    const Page& page() const { return *static_cast<const Page*>(view_->page()); }

    std::unique_ptr<QWebEngineProfile> profile_;
    std::unique_ptr<QWebEngineView> view_;
    std::optional<bool> print_finished_;
    bool loaded_ = false;
};

// Notes every print dialog that opens and closes it unanswered, as an operator who cancels.
class DialogWatch {
  public:
    DialogWatch() {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QPrintDialog*>(widget);
                if (dialog && dialog->isVisible()) {
                    ++seen_;
                    dialog->reject();
                }
            }
        });
        poll_.start(10);
    }
    int seen() const { return seen_; }

  private:
    QTimer poll_;
    int seen_ = 0;
};

TEST_F(SilentPrintCups, PagePrintsSilentlyToTheRequestedPrinter) {
    const std::size_t operators_jobs = daemon_->jobs(kOperators).size();
    const std::size_t requested_jobs = daemon_->jobs(kRequested).size();
    DialogWatch dialogs;
    TillView till(app_, true);
    ASSERT_TRUE(till.loaded());
    till.run(QStringLiteral("window.ask('Keuken');"));
    EXPECT_EQ(till.result(), "ok");
    EXPECT_EQ(till.default_after_request(), kRequested);

    const auto job = testing::on_worker_thread([] { return requested_socket_->next_job(60s); });
    ASSERT_TRUE(job) << daemon_->error_log();
    EXPECT_TRUE(job->starts_with("%PDF") || job->starts_with("%!PS")) << job->substr(0, 16);
    EXPECT_TRUE(wait_for([&] { return till.print_finished().has_value(); }));
    EXPECT_EQ(till.print_finished(), true);

    EXPECT_EQ(till.print_done_signals(), 1);
    EXPECT_TRUE(wait_for([] { return default_printer_name() == kOperators; }));
    EXPECT_TRUE(wait_for([] { return logged("Standaardprinter teruggezet: 'Bon'"); })) << log();
    EXPECT_TRUE(logged("Printen (bon) naar 'Keuken'")) << log();
    EXPECT_EQ(daemon_->jobs(kOperators).size(), operators_jobs);
    EXPECT_EQ(daemon_->jobs(kRequested).size(), requested_jobs + 1);
    EXPECT_EQ(dialogs.seen(), 0);
}

TEST_F(SilentPrintCups, RefusalReachesThePageAndItsOwnPrintAsksTheOperator) {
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
        TillView till(app_, c.silent);
        ASSERT_TRUE(till.loaded());
        till.run(QStringLiteral("window.ask('%1');").arg(QString::fromUtf8(c.printer)));
        EXPECT_EQ(till.result(), "fail: printen via de app niet gelukt") << c.printer;
        EXPECT_TRUE(logged(c.log_line)) << log();
        EXPECT_EQ(default_printer_name(), kOperators);
        if (c.dialogs > 0) {
            EXPECT_TRUE(wait_for([&] { return dialogs.seen() == c.dialogs; }));
            EXPECT_EQ(till.print_finished(), std::nullopt);
        } else {
            const auto job =
                testing::on_worker_thread([] { return operators_socket_->next_job(60s); });
            EXPECT_TRUE(job) << daemon_->error_log();
            EXPECT_TRUE(wait_for([&] { return till.print_finished().has_value(); }));
            EXPECT_EQ(dialogs.seen(), 0);
        }
        // Only the operator's default printer can have had a job, and only without the dialog.
        EXPECT_EQ(daemon_->jobs(kOperators).size(), operators_jobs + (c.dialogs > 0 ? 0 : 1));
        EXPECT_EQ(daemon_->jobs(kRequested).size(), requested_jobs);
    }
}

}  // namespace
}  // namespace brisko
