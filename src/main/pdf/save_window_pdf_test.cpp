#include "main/pdf/save_window_pdf.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "main/app.h"
#include "main/pdf/pdf_file.h"
#include "main/pdf/pdf_result.h"
#include "main/pos_window.h"
#include "src/native/language.h"
#include "src/native/scoped_env.h"
#include "src/native/test_application.h"
#include "tests/support/opener_stand_in.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::test_application;

// Keeps the event loop going until `done`, for at most a minute (a hung engine fails the test
// instead of hanging it).
bool wait_until(const std::function<bool()>& done) {
    // A condition that already holds returns at once, with no loop started.
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    const QDeadlineTimer deadline(60000);
    bool met = false;
    // The check runs every 10 ms from inside the loop, so the engine's events are handled between
    // checks; met keeps the last answer, which is false on a timeout.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        met = done();
        if (met || deadline.hasExpired()) loop.quit();
    });
    poll.start(10);
    loop.exec();
    return met;
}

// What the operator saw of the first warning box, which it then closed.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The box's parent, which the failure test compares with the window that asked.
    QWidget* owner = nullptr;
};

// Plays the operator: closes the first message box that shows, noting what it said.
class Operator {
  public:
    // Only the first visible box is noted and clicked; once seen_ is set, every later box is
    // skipped.
    Operator() {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box == nullptr || !box->isVisible() || seen_) continue;
                seen_ = SeenBox{box->windowTitle(), box->text(), box->icon(), box->parentWidget()};
                // Clicking OK closes the box, so the warning that waits for it returns.
                box->button(QMessageBox::Ok)->click();
            }
        });
        poll_.start(10);
    }
    const std::optional<SeenBox>& seen() const { return seen_; }

  private:
    QTimer poll_;
    std::optional<SeenBox> seen_;
};

// The text that pdftotext finds in the file.
std::string pdf_text(const fs::path& file) {
    // The '-' makes pdftotext write to stdout; -q and the stderr redirect keep its messages out of
    // the returned text.
    const std::string command = "pdftotext -q '" + file.string() + "' - 2>/dev/null";
    struct PipeClose {
        // pclose waits for pdftotext to end when the pointer goes.
        void operator()(FILE* pipe) const { ::pclose(pipe); }
    };
    std::unique_ptr<FILE, PipeClose> pipe(::popen(command.c_str(), "r"));
    // A pipe that could not start gives empty text, which then fails the text checks.
    if (!pipe) return "";
    std::string text;
    char chunk[4096];
    // fread returns 0 at the end of the output, which ends the loop.
    while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe.get()))
        text.append(chunk, got);
    return text;
}

std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> files;
    // A missing folder yields an empty list instead of throwing, so the file-count check fails
    // plainly.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) files.push_back(entry.path());
    return files;
}

// A user with a Documents folder of their own ("Documenten", as a Dutch desktop names it), a
// data folder, and a desktop viewer that only notes what it was asked to open.
class PdfSave : public ::testing::Test {
  protected:
    void SetUp() override {
        // The engine refuses to start as root with its sandbox on.
        if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        test_application();
        // mkdtemp replaces the XXXXXX in place, so pattern becomes the path of the folder it made.
        std::string pattern = (fs::temp_directory_path() / "brisko-pdf-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // ScopedEnv restores HOME, XDG_CONFIG_HOME and BRISKO_DATA_DIR when it is reset in
        // TearDown.
        env_.emplace(ScopedEnv::Changes{{"HOME", root_.string()},
                                        {"XDG_CONFIG_HOME", (root_ / "config").string()},
                                        {"BRISKO_DATA_DIR", (root_ / "data").string()}});
        // The config folder must exist before user-dirs.dirs is written into it; ASSERT_FALSE
        // expects replace_file to report no error.
        fs::create_directories(root_ / "config");
        // Where the desktop keeps the Documents folder's name.
        ASSERT_FALSE(replace_file(root_ / "config" / "user-dirs.dirs",
                                  "XDG_DOCUMENTS_DIR=\"$HOME/Documenten\"\n", fs::perms(0644)));
    }

    void TearDown() override {
        // Views go first, while the environment and the temporary folder still exist; then the
        // environment is restored and the folder removed.
        windows_.clear();
        env_.reset();
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }

    // A window under `label` showing `html`, once loaded.
    QWebEngineView& show_window(const std::string& label, const QString& html) {
        // One profile for every test, kept off the disk; it outlives the views.
        static QWebEngineProfile* const profile = new QWebEngineProfile(qApp);
        auto view = std::make_unique<QWebEngineView>();
        // The page uses the shared profile and has the view as its parent, so it goes with the
        // view.
        view->setPage(new QWebEnginePage(profile, view.get()));
        view->resize(800, 600);
        bool loaded = false;
        // loaded turns true only on a successful load; the connection is dropped afterwards
        // because the lambda refers to this frame's local.
        const QMetaObject::Connection connection = QObject::connect(
            view.get(), &QWebEngineView::loadFinished, [&loaded](bool ok) { loaded = ok; });
        view->setHtml(html);
        view->show();
        EXPECT_TRUE(wait_until([&] { return loaded; })) << label;
        QObject::disconnect(connection);
        // The view is registered under its label only once loaded, so save_window_pdf finds a page
        // with content.
        app_.add_window(label, view.get());
        windows_.push_back(std::move(view));
        return *windows_.back();
    }

    std::string log() const { return read_file(root_ / "data" / "log.txt").value_or(""); }
    // Where pdf_folder should put files: Documenten from user-dirs.dirs, then kPdfFolderName.
    fs::path pdf_folder_now() const { return root_ / "Documenten" / "Brisko PDF"; }

    fs::path root_;
    std::optional<ScopedEnv> env_;
    testing::OpenerStandIn viewer_;
    App app_;
    // Declared last, so the views are destroyed before the App even without TearDown.
    std::vector<std::unique_ptr<QWebEngineView>> windows_;
};

TEST_F(PdfSave, TheDocumentsFolderIsTheDesktopsOwn) {
    // documents_folder reads the user-dirs.dirs written in SetUp, so it must give Documenten under
    // the temporary home.
    EXPECT_EQ(documents_folder(), root_ / "Documenten");
}

TEST_F(PdfSave, SavesTheAskingWindowIntoDocumentsAndOpensIt) {
    show_window("kassa", "<html><body><p>Kassabon 4711 espresso</p></body></html>");
    show_window("display", "<html><body><h1>Klantscherm totaal 12,50</h1></body></html>");

    // The name is stamped from the clock inside save_window_pdf, so any second from before to
    // after is a valid name.
    const std::time_t before = std::time(nullptr);
    save_window_pdf(app_, "display");
    const std::time_t after = std::time(nullptr);
    // Opening the file comes after the write and the log line, so once it is seen both can be
    // checked.
    ASSERT_TRUE(wait_until([&] { return !viewer_.runs_now().empty(); })) << log();

    const std::vector<fs::path> files = files_in(pdf_folder_now());
    // Exactly one file is expected: only the asking window was saved.
    ASSERT_EQ(files.size(), 1u);
    const fs::path file = files[0];
    std::vector<std::string> names;
    for (std::time_t t = before; t <= after; ++t) names.push_back(pdf_file_name_at(t));
    EXPECT_NE(std::find(names.begin(), names.end(), file.filename().string()), names.end()) << file;

    // Every PDF file starts with the bytes %PDF.
    EXPECT_EQ(read_file(file).value_or("").substr(0, 4), "%PDF");
    const std::string text = pdf_text(file);
    // The window that asked, not the till.
    EXPECT_NE(text.find("Klantscherm totaal 12,50"), std::string::npos) << text;
    // The till's text must be absent, which shows the saved page is the display's.
    EXPECT_EQ(text.find("Kassabon"), std::string::npos) << text;

    EXPECT_NE(log().find(" - PDF opgeslagen: " + file.string() + "\n"), std::string::npos) << log();
    // The viewer gets a fully encoded file URL, so the space in "Brisko PDF" arrives as %20.
    EXPECT_EQ(viewer_.opened(1),
              std::vector<std::string>{QUrl::fromLocalFile(QString::fromStdString(file.string()))
                                           .toString(QUrl::FullyEncoded)
                                           .toStdString()});
}

// Through the page bridge: Ctrl+S in the customer display asks for the display, not the till.
TEST_F(PdfSave, CtrlSInAShellWindowSavesThatWindow) {
    // Builds a window through make_pos_window so its real key handling is in use, loads a data
    // URL, and registers the window as show_window does.
    const auto open = [&](const char* label, const char* body) {
        const QUrl url(QStringLiteral("data:text/html;charset=utf-8,<html><body>%1</body></html>")
                           .arg(QString::fromUtf8(body)));
        QWebEngineView* view = make_pos_window(app_, label, url, QString::fromUtf8(label));
        // windows_ owns the view from here on, before it loads, so a failed load still destroys
        // it.
        windows_.emplace_back(view);
        bool loaded = false;
        QObject::connect(view, &QWebEngineView::loadFinished, view,
                         [&loaded](bool ok) { loaded = loaded || ok; });
        view->show();
        EXPECT_TRUE(wait_until([&] { return loaded; })) << label;
        app_.add_window(label, view);
        return view;
    };
    open("kassa", "<p>Kassabon 4711</p>");
    QWebEngineView* display = open("display", "<h1>Klantscherm welkom</h1>");

    // A synthetic Ctrl+S keydown in the display's page travels through the page bridge, which asks
    // for a save of that window.
    display->page()->runJavaScript(
        QStringLiteral("document.body.dispatchEvent(new KeyboardEvent('keydown', "
                       "{key: 's', ctrlKey: true, bubbles: true}));"));
    ASSERT_TRUE(wait_until([&] { return !viewer_.runs_now().empty(); })) << log();

    const std::vector<fs::path> files = files_in(pdf_folder_now());
    ASSERT_EQ(files.size(), 1u);
    const std::string text = pdf_text(files[0]);
    EXPECT_NE(text.find("Klantscherm welkom"), std::string::npos) << text;
    EXPECT_EQ(text.find("Kassabon"), std::string::npos) << text;
    EXPECT_NE(log().find(" - PDF opgeslagen: " + files[0].string() + "\n"), std::string::npos)
        << log();
}

TEST_F(PdfSave, AWindowThatIsNotThereIsNoError) {
    show_window("kassa", "<html><body><p>Kassabon</p></body></html>");
    // display is not registered, so the call returns before any folder is made.
    save_window_pdf(app_, "display");
    // Nothing was asked of the engine, so nothing is still on its way.
    QCoreApplication::processEvents();
    EXPECT_FALSE(fs::exists(pdf_folder_now()));
    EXPECT_EQ(log(), "");
    EXPECT_TRUE(viewer_.runs_now().empty());
}

TEST_F(PdfSave, AFolderThatCannotBeWrittenGivesTheWarningAndTheLogLine) {
    QWebEngineView& till = show_window("kassa", "<html><body><p>Kassabon 4711</p></body></html>");
    // A file where the folder should be: not even root can write into it.
    fs::create_directories(root_ / "Documenten");
    // A plain file where the PDF folder should be makes create_directories fail silently, and the
    // engine's write then fails.
    ASSERT_FALSE(replace_file(pdf_folder_now(), "", fs::perms(0644)));

    // The Operator is made before the save, so its polling already runs when the box appears.
    const Operator person;
    save_window_pdf(app_, "kassa");
    ASSERT_TRUE(wait_until([&] { return person.seen().has_value(); })) << log();

    const std::string error = "WebView2 meldde een fout (geen oorzaak opgegeven)";
    // The expected box comes from pdf_outcome in the language the UI runs in, so the test holds
    // for either language.
    const BoxContent expected = *pdf_outcome(PdfFailed{error}, is_french_ui()).box;
    const SeenBox& seen = *person.seen();
    EXPECT_EQ(seen.title.toStdString(), expected.title);
    EXPECT_EQ(seen.text.toStdString(), expected.text);
    // The literal Dutch text is checked only when the UI is Dutch.
    if (!is_french_ui()) {
        EXPECT_EQ(seen.text.toStdString(), "De PDF kon niet worden opgeslagen.\n\n" + error);
    }
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    // The box is owned by the first existing window, which here is the till, the only one.
    EXPECT_EQ(seen.owner, &till);

    EXPECT_NE(log().find(" - PDF opslaan mislukt: " + error + "\n"), std::string::npos) << log();
    // A failed save asks the viewer to open nothing.
    EXPECT_TRUE(viewer_.runs_now().empty());
    // The blocking file stays as it was, still not replaced by a folder.
    EXPECT_TRUE(fs::is_regular_file(pdf_folder_now()));
}

}  // namespace
}  // namespace brisko
