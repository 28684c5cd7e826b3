/*
 * Drives the tray through on_menu_event and icon activations, using a TrayContext whose
 * program-level functions only append a line to events_. Each fixture test runs with a fresh
 * temporary data folder, so the settings, config and log files start absent. Message boxes are
 * answered by an Operator that records the box it saw, which lets the tests check title, text,
 * icon and parent. Separate tests check that the menu mirrors the model, that the marks follow the
 * settings file, the restart sequence and its failure path, and the payment guards. Two more run
 * program_context's real functions, one of them starting an actual script.
 */
#include "src/main/tray/tray.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <QWebEngineView>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

#include "common/file_io.h"
#include "common/settings.h"
#include "main/app.h"
#include "opi/opi_shared.h"
#include "opi/routes/payment_registry.h"
#include "src/main/tray/about_text.h"
#include "src/native/test_application.h"
#include "src/native/test_box_operator.h"
#include "tests/support/opener_stand_in.h"
#include "tests/support/temp_data_dir.h"

namespace brisko {
namespace {

using testing::Operator;
using testing::TempDataDir;
using testing::test_application;

// Reads the whole file byte for byte, so comparisons see the exact JSON and log text written.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Opening the stream truncates any existing file, so each write replaces the whole content.
void write_text(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Converts UTF-8 text for comparison with the QString fields of a seen message box.
QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A tray whose program-level actions are written down instead of carried out.
class TrayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test_application();
        // Without a window icon the constructor leaves the tray icon empty, and the mirror test
        // expects it set.
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/32x32.png")));
        TrayContext context;
        // "x y" checks that an argument with a space reaches the restarted program as one
        // argument.
        context.arguments = {"--achtergrond", "x y"};
        context.release_instance = [this] { events_.push_back("release"); };
        context.take_back_instance = [this] { events_.push_back("take back"); };
        context.start_program = [this](const QString& program, const QStringList& arguments) {
            events_.push_back("start " + program.toStdString() + " [" +
                              arguments.join('|').toStdString() + "]");
            // start_succeeds_ chooses between the exit path and the take-back path of the restart.
            return start_succeeds_;
        };
        context.exit_program = [this](int code) {
            events_.push_back("exit " + std::to_string(code));
        };
        context.save_window_pdf = [this](App&, std::string_view label) {
            events_.push_back("pdf " + std::string(label));
        };
        context.remote_support_id = [] { return std::string("123 456 789"); };
        // make_tray rather than setup, so no touch keyboard, command-line handling or update
        // thread is started.
        tray_ = make_tray(app_, std::move(context));
    }

    // Calls the handler directly with the tray's own context, bypassing the Qt signal;
    // MenuTriggersReachTheHandler covers the signal path.
    void choose(std::string_view id) { on_menu_event(app_, tray_->context(), id); }

    // A payment with the status "bezig", as the device service would have it.
    void start_payment() {
        const auto opi = create_opi_shared(LogCallback());
        // The agent handle is what payment_in_progress and refuse_during_payment consult through
        // app_.services().
        app_.services().agent = AgentHandle{"https://k.test", LogCallback(), opi};
        ASSERT_TRUE(begin_payment(opi->state, "1.00", "", "127.0.0.1:4100"));
    }

    // Lists the ids of checked zoom items in the lists' stored order, so a result of exactly one
    // id means exactly one mark.
    std::vector<std::string> zoom_marks() {
        std::vector<std::string> marks;
        for (const auto& [percent, action] : app_.zoom_items().items) {
            if (action->isChecked()) marks.push_back(zoom_id(percent));
        }
        return marks;
    }
    std::vector<std::string> print_marks() {
        std::vector<std::string> marks;
        for (const auto& [id, action] : app_.print_items().items) {
            if (action->isChecked()) marks.push_back(id);
        }
        return marks;
    }

    // The log lives in the temporary data folder, so each test sees only its own lines.
    std::string log() { return read_text(data_.path() / "log.txt"); }

    // Members are destroyed in reverse order: tray_ goes before app_, which its connections
    // capture, and data_ outlasts the App.
    TempDataDir data_;
    App app_;
    std::vector<std::string> events_;
    bool start_succeeds_ = true;
    std::unique_ptr<Tray> tray_;
};

using Ids = std::vector<std::string>;

// The Qt menu, one line per entry in the model's form: id and label, "*" when checked.
Ids menu_lines(const QMenu& menu, const std::string& indent = "") {
    Ids out;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            out.push_back(indent + "---");
        } else if (action->menu() != nullptr) {
            out.push_back(indent + "> " + action->text().toStdString());
            for (std::string& line : menu_lines(*action->menu(), indent + "  ")) {
                out.push_back(line);
            }
        } else {
            // Every item is also expected enabled and without a shortcut, which the model cannot
            // express.
            EXPECT_TRUE(action->isEnabled());
            EXPECT_TRUE(action->shortcut().isEmpty());
            out.push_back(indent + action->objectName().toStdString() + " | " +
                          action->text().toStdString() + (action->isChecked() ? " *" : ""));
        }
    }
    return out;
}

Ids model_lines(const std::vector<MenuEntry>& menu, const std::string& indent = "") {
    Ids out;
    for (const MenuEntry& entry : menu) {
        if (entry.kind == EntryKind::separator) {
            out.push_back(indent + "---");
        } else if (entry.kind == EntryKind::submenu) {
            out.push_back(indent + "> " + entry.label);
            for (std::string& line : model_lines(entry.entries, indent + "  ")) {
                out.push_back(line);
            }
        } else {
            out.push_back(indent + entry.id + " | " + entry.label + (entry.checked ? " *" : ""));
        }
    }
    return out;
}

TEST_F(TrayTest, IconAndMenuMirrorTheModel) {
    // 0.9 and "auto" are what a folder with no settings file yields, as in the first
    // MarksFollowTheSettingsFile case.
    EXPECT_EQ(menu_lines(tray_->menu()), model_lines(tray_menu(is_french_ui(), 0.9, "auto")));
    QSystemTrayIcon& icon = tray_->icon();
    EXPECT_EQ(icon.objectName(), "tray");
    EXPECT_EQ(icon.toolTip(), "Brisko POS");
    EXPECT_FALSE(icon.icon().isNull());
    EXPECT_EQ(icon.contextMenu(), &tray_->menu());
    EXPECT_TRUE(icon.isVisible());

    std::vector<std::uint32_t> percents;
    for (const auto& [percent, action] : app_.zoom_items().items) {
        percents.push_back(percent);
        EXPECT_EQ(action->objectName().toStdString(), zoom_id(percent));
    }
    // The percents come from kZoomPercents in its order, each action named by zoom_id.
    EXPECT_EQ(percents, (std::vector<std::uint32_t>{70, 80, 90, 100, 110}));
    Ids print_ids;
    for (const auto& [id, action] : app_.print_items().items) {
        print_ids.push_back(id);
        EXPECT_EQ(action->objectName().toStdString(), id);
    }
    EXPECT_EQ(print_ids, (Ids{"print-auto", "print-stil", "print-venster"}));
}

TEST(TraySetUp, MarksFollowTheSettingsFile) {
    test_application();
    // Each case expects the checked ids, zoom first: 0.85 has no item, so no zoom mark; 2.0 reads
    // back as 90; "STIL" is not a known mode, so auto stays marked.
    const struct {
        const char* settings;  // nothing written when null
        Ids marks;
    } cases[] = {
        {nullptr, {"zoom-90", "print-auto"}},
        {R"({"zoom":0.9})", {"zoom-90", "print-auto"}},
        {R"({"zoom":0.85,"printen":"stil"})", {"print-stil"}},
        {R"({"zoom":2.0,"printen":"venster"})", {"zoom-90", "print-venster"}},
        {R"({"zoom":1.1,"printen":"STIL"})", {"zoom-110", "print-auto"}},
    };
    for (const auto& c : cases) {
        // A fresh folder and App per case, so no case inherits a file or lists from another.
        const TempDataDir data;
        if (c.settings) write_text(data.path() / "instellingen.json", c.settings);
        App app;
        // An empty context suffices because make_tray calls none of its functions.
        const auto tray = make_tray(app, TrayContext{});
        Ids marks;
        for (const auto& [percent, action] : app.zoom_items().items) {
            if (action->isChecked()) marks.push_back(zoom_id(percent));
        }
        for (const auto& [id, action] : app.print_items().items) {
            if (action->isChecked()) marks.push_back(id);
        }
        EXPECT_EQ(marks, c.marks) << (c.settings ? c.settings : "no file");
    }
}

TEST_F(TrayTest, ZoomIsStoredMarkedAndLogged) {
    choose("zoom-110");
    // Only the zoom key is written, since nothing else was stored in this folder.
    EXPECT_EQ(read_text(data_.path() / "instellingen.json"), R"({"zoom":1.1})");
    EXPECT_EQ(zoom_marks(), Ids{"zoom-110"});
    EXPECT_NE(log().find(" - Grootte kassa: 110%\n"), std::string::npos) << log();

    // A leading plus sign is accepted, and the stored factor becomes 0.7.
    choose("zoom-+70");
    EXPECT_EQ(zoom_factor(), 0.7);
    EXPECT_EQ(zoom_marks(), Ids{"zoom-70"});

    // Out of range: stored, but read back as the default.
    choose("zoom-300");
    EXPECT_EQ(read_text(data_.path() / "instellingen.json"), R"({"zoom":3.0})");
    EXPECT_EQ(zoom_marks(), Ids{"zoom-90"});
    EXPECT_NE(log().find(" - Grootte kassa: 300%\n"), std::string::npos);

    // An empty number, a non-digit, 2^32, one above the largest 32-bit value, and a capitalised
    // prefix are not zoom commands, so the mark stays on 90.
    for (const char* ignored : {"zoom-", "zoom-1x", "zoom-4294967296", "Zoom-80"}) {
        choose(ignored);
        EXPECT_EQ(zoom_marks(), Ids{"zoom-90"}) << ignored;
    }
    // Zoom never reaches a program-level action.
    EXPECT_EQ(events_, Ids{});
}

TEST_F(TrayTest, UnwritableSettingsStillZoomTheTillButTheMarkStaysOnTheStoredValue) {
    // Checks that kZoomProperty names a real property of the browser view, because the till here
    // is a plain widget.
    ASSERT_GE(QWebEngineView::staticMetaObject.indexOfProperty(kZoomProperty), 0);
    QWidget till;  // a stand-in: a browser engine cannot start as root with its sandbox
    app_.add_window("kassa", &till);
    // A data folder below a plain file can be neither made nor written, not even by root.
    write_text(data_.path() / "plain", "");
    ::setenv("BRISKO_DATA_DIR", (data_.path() / "plain" / "data").c_str(), 1);

    choose("zoom-110");
    // The till is zoomed even though the write failed, since set_till_zoom does not depend on it.
    EXPECT_DOUBLE_EQ(till.property(kZoomProperty).toDouble(), 1.1);
    // The mark stays on the stored default because change_zoom reads the file back.
    EXPECT_EQ(zoom_marks(), Ids{"zoom-90"});

    // The print mark follows the choice, not the file.
    const Operator person(QMessageBox::No);
    // The answer No keeps the restart from running; the mark moves to the choice while the stored
    // mode stays auto.
    choose("print-venster");
    EXPECT_EQ(print_marks(), Ids{"print-venster"});
    EXPECT_EQ(print_mode(), "auto");
    ::setenv("BRISKO_DATA_DIR", data_.path().c_str(), 1);
}

TEST_F(TrayTest, PrintModeDuringAPaymentIsStoredWithoutAQuestion) {
    start_payment();
    // Any box at all would be recorded, so `seen` being empty proves no question came.
    const Operator person(QMessageBox::Yes);  // only to notice a box that should not come
    choose("print-stil");
    EXPECT_FALSE(person.seen());
    EXPECT_EQ(print_mode(), "stil");
    EXPECT_EQ(print_marks(), Ids{"print-stil"});
    EXPECT_NE(log().find(" - Printinstelling: stil\n"), std::string::npos) << log();
    // No release, start or exit happens during a payment.
    EXPECT_EQ(events_, Ids{});
}

TEST_F(TrayTest, PrintModeAsksToRestartAndRestartsOnYes) {
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    const struct {
        QMessageBox::StandardButton answer;
        bool start_succeeds;
        Ids events;
        bool icon_visible;
    } cases[] = {
        {QMessageBox::No, true, {}, true},
        {QMessageBox::Yes,
         true,
         {"release", "start " + program + " [--achtergrond|x y]", "exit 0"},
         false},
        // A program that does not start leaves this one running, with the name taken back.
        {QMessageBox::Yes,
         false,
         {"release", "start " + program + " [--achtergrond|x y]", "take back"},
         true},
    };
    for (const auto& c : cases) {
        events_.clear();
        // A successful case hides the icon, so each case starts with it shown again.
        tray_->icon().show();
        start_succeeds_ = c.start_succeeds;
        const Operator person(c.answer);
        choose("print-venster");
        ASSERT_TRUE(person.seen());
        EXPECT_EQ(person.seen()->title, "Brisko POS");
        EXPECT_EQ(person.seen()->text, q(localized(kRestartQuestion)));
        // The question icon comes from ask_yes_no.
        EXPECT_EQ(person.seen()->icon, QMessageBox::Question);
        EXPECT_EQ(events_, c.events);
        EXPECT_EQ(tray_->icon().isVisible(), c.icon_visible);
        // The mode and mark change in every case, whatever the answer.
        EXPECT_EQ(print_mode(), "venster");
        EXPECT_EQ(print_marks(), Ids{"print-venster"});
    }
}

TEST_F(TrayTest, QuitIsRefusedDuringAPayment) {
    QWidget pairing;
    // The pairing window is the only one open, so the warning box must take it as parent.
    app_.add_window("activeren", &pairing);
    start_payment();
    const Operator person(QMessageBox::Ok);
    choose("quit");
    ASSERT_TRUE(person.seen());
    EXPECT_EQ(person.seen()->title, "Brisko POS");
    EXPECT_EQ(person.seen()->text, q(localized(kQuitDuringPayment)));
    EXPECT_EQ(person.seen()->icon, QMessageBox::Warning);
    EXPECT_EQ(person.seen()->parent, &pairing);
    EXPECT_EQ(events_, Ids{});

    // Moving the payment out of "bezig" ends it, so the second quit reaches exit 0.
    app_.services().agent->opi->state.current->status = "gelukt";
    choose("quit");
    EXPECT_EQ(events_, Ids{"exit 0"});
}

TEST_F(TrayTest, PdfNeedsTheTill) {
    QWidget pairing;
    // The box is parented to the first existing window, which here is the pairing one.
    app_.add_window("activeren", &pairing);
    {
        const Operator person(QMessageBox::Ok);
        choose("pdf");
        ASSERT_TRUE(person.seen());
        EXPECT_EQ(person.seen()->title, "Brisko POS");
        EXPECT_EQ(person.seen()->text, q(localized(kPdfNeedsTill)));
        EXPECT_EQ(person.seen()->icon, QMessageBox::Information);
        EXPECT_EQ(person.seen()->parent, &pairing);
        EXPECT_EQ(events_, Ids{});
    }
    QWidget till;
    app_.add_window("kassa", &till);
    const Operator person(QMessageBox::Ok);
    choose("pdf");
    EXPECT_FALSE(person.seen());
    // With the till present, save_window_pdf gets its label and no box appears.
    EXPECT_EQ(events_, Ids{"pdf kassa"});
}

TEST_F(TrayTest, AboutShowsStoreAndRemoteSupportId) {
    const struct {
        const char* config;  // nothing written when null
        std::optional<std::string> store;
    } cases[] = {
        {nullptr, std::nullopt},
        {R"({"store_id":"winkel-12","token":"t","kassa_url":"","api_url":""})", "winkel-12"},
        {R"({"store_id":"","token":"t","kassa_url":"","api_url":""})", ""},
    };
    for (const auto& c : cases) {
        // Removed before every case, so the null case has no file left from an earlier one.
        std::filesystem::remove(data_.path() / "config.json");
        if (c.config) write_text(data_.path() / "config.json", c.config);
        const Operator person(QMessageBox::Ok);
        choose("about");
        ASSERT_TRUE(person.seen());
        const bool french = is_french_ui();
        EXPECT_EQ(person.seen()->title, q(about_title(french)));
        EXPECT_EQ(person.seen()->text, q(about_text(french, c.store, "123 456 789")));
        EXPECT_EQ(person.seen()->icon, QMessageBox::Information);
        // No window was added, so the box has no parent.
        EXPECT_EQ(person.seen()->parent, nullptr);
    }
}

TEST_F(TrayTest, WindowsOpenFromTheMenuAndALeftClick) {
    QWidget till;
    QWidget display;
    app_.add_window("kassa", &till);
    app_.add_window("display", &display);
    choose("kassa");
    EXPECT_TRUE(till.isVisible());
    choose("display");
    EXPECT_TRUE(display.isVisible());

    till.hide();
    // Every reason but Trigger leaves the hidden till hidden.
    for (const auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::DoubleClick,
                              QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown}) {
        on_tray_icon_event(app_, reason);
        EXPECT_FALSE(till.isVisible()) << reason;
    }
    // Emitting the signal checks the constructor's connection, not only the handler.
    emit tray_->icon().activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(till.isVisible());
}

TEST_F(TrayTest, LogOpensTheLogFileWhetherOrNotItExists) {
    const testing::OpenerStandIn opener;
    choose("log");
    // The log is opened as a fully encoded file URL, though no log has been written yet.
    EXPECT_EQ(opener.opened(1),
              std::vector<std::string>{QUrl::fromLocalFile(q((data_.path() / "log.txt").string()))
                                           .toString(QUrl::FullyEncoded)
                                           .toStdString()});
}

TEST_F(TrayTest, EveryOtherIdDoesItsPartOrNothing) {
    // Without their services yet, support and update do nothing.
    for (const char* id : {"support", "update", "", "tray", "print", "zoom", "quit "}) {
        choose(id);
    }
    EXPECT_EQ(events_, Ids{});
    EXPECT_EQ(print_marks(), Ids{"print-auto"});
    EXPECT_EQ(zoom_marks(), Ids{"zoom-90"});

    Ids called;
    TrayContext context;
    context.start_update_check = [&](App&, bool interactive) {
        called.push_back(interactive ? "update interactive" : "update");
    };
    // A context with only start_update_check shows that the menu choice passes interactive as
    // true.
    on_menu_event(app_, context, "update");
    EXPECT_EQ(called, Ids{"update interactive"});
}

TEST(TrayContext, TheProgramsOwnActionsAreConnected) {
    // Checks that these functions are filled; release_instance, take_back_instance and
    // remove_tray_icon are not filled by program_context.
    const TrayContext context = program_context({"--klantdisplay"});
    EXPECT_EQ(context.arguments, Ids{"--klantdisplay"});
    EXPECT_TRUE(context.start_program);
    EXPECT_TRUE(context.exit_program);
    EXPECT_TRUE(context.save_window_pdf);
    EXPECT_TRUE(context.enable_touch_keyboard);
    EXPECT_TRUE(context.remote_help);
    EXPECT_TRUE(context.remote_support_id);
}

// The restart after a print-mode change starts the new shell with its arguments and nothing of
// ours beyond the standard streams. The stand-in lists its descriptors through a child of its
// own, whose only descriptor beyond those streams is the folder it lists (3).
TEST(TrayContext, TheRestartTakesNothingOfOursAlong) {
    const testing::TempDataDir dir;
    const std::filesystem::path program = dir.path() / "brisko-pos";
    const std::filesystem::path noted = dir.path() / "noted";
    // The script writes its descriptor list and arguments to a temporary name and renames it, so
    // the poll below never reads a half-written file.
    write_text(program,
               "#!/bin/sh\nfds=$(ls /proc/self/fd | tr '\\n' ' ')\n"
               "printf '%s|' \"$fds\" \"$@\" > '" +
                   noted.string() +
                   ".tmp'\n"
                   "mv '" +
                   noted.string() + ".tmp' '" + noted.string() + "'\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    // Opened without close-on-exec, so a child would inherit it unless start_detached closes it.
    const int left_open = ::open(dir.path().c_str(), O_RDONLY);  // not close-on-exec
    ASSERT_GE(left_open, 3);
    const TrayContext context = program_context({});
    EXPECT_TRUE(context.start_program(q(program.string()), {"--achtergrond", "x y"}));
    ::close(left_open);
    // Polls for up to 2000 × 10 ms, that is 20 seconds, since the started program runs on its own.
    for (int i = 0; i < 2000 && !std::filesystem::exists(noted); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // 0, 1 and 2 are the standard streams and 3 is the folder ls itself lists; the descriptor
    // opened above would add another number.
    EXPECT_EQ(read_file(noted), "0 1 2 3 |--achtergrond|x y|");
    // A program that does not exist reports not started.
    EXPECT_FALSE(context.start_program(q((dir.path() / "missing").string()), {}));
}

TEST_F(TrayTest, RemoteHelpRunsOnItsOwnThreadForEachChoice) {
    std::promise<std::thread::id> ran;
    TrayContext context;
    // The promise carries the thread id back, and the wait below fails the test after 10 seconds
    // rather than hanging.
    context.remote_help = [&ran](App&) { ran.set_value(std::this_thread::get_id()); };
    on_menu_event(app_, context, "support");
    auto ran_on = ran.get_future();
    ASSERT_EQ(ran_on.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(ran_on.get(), std::this_thread::get_id());
}

TEST_F(TrayTest, MenuTriggersReachTheHandler) {
    for (QAction* action : tray_->menu().actions()) {
        // Triggering the real QAction goes through the connection; with no payment running, quit
        // exits with 0.
        if (action->objectName() == "quit") action->trigger();
    }
    EXPECT_EQ(events_, Ids{"exit 0"});
}

}  // namespace
}  // namespace brisko
