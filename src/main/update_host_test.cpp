#include "main/update_host.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "main/app.h"
#include "native/scoped_env.h"
#include "src/main/tray/tray.h"
#include "src/native/test_application.h"
#include "src/native/test_box_operator.h"
#include "support/fixed_reply_server.h"
#include "support/maker_sim.h"
#include "tests/support/temp_data_dir.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;
using testing::MakerSim;
using testing::ScopedEnv;
using testing::TempDataDir;
using testing::test_application;

const std::string kRecorder = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct SeenBox {
    std::string title;
    std::string text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
};

// Plays the operator at the real boxes: answers each box that appears with the next button of
// `answers`, noting what it showed. The boxes run their own loop on this thread, so the timer
// fires while the check waits for the answer.
class Operator {
  public:
    explicit Operator(std::deque<QMessageBox::StandardButton> answers)
        : answers_(std::move(answers)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box == nullptr || !box->isVisible() || box == last_ || answers_.empty()) {
                    continue;
                }
                last_ = box;
                seen_.push_back({box->windowTitle().toStdString(), box->text().toStdString(),
                                 box->icon(), box->parentWidget()});
                QAbstractButton* button = box->button(answers_.front());
                answers_.pop_front();
                if (button != nullptr) button->click();
            }
        });
        poll_.start(10);
    }
    const std::vector<SeenBox>& seen() const { return seen_; }

  private:
    QTimer poll_;
    std::deque<QMessageBox::StandardButton> answers_;
    QPointer<QMessageBox> last_;
    std::vector<SeenBox> seen_;
};

// Keeps the event loop going until `done` or 30 s have passed.
template <class Done>
bool spin_until(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// The tray's "update" item against the maker's simulator, with the shell's own boxes.
class TrayUpdateTest : public ::testing::Test {
  protected:
    void start(std::vector<std::string> sim_args) {
        test_application();
        std::string pattern = (fs::temp_directory_path() / "brisko-tray-update-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        std::ofstream(folder_ / "installer", std::ios::binary) << kRecorder;
        sim_args.insert(sim_args.end(), {"--update-installer", (folder_ / "installer").string()});
        sim_ = std::make_unique<MakerSim>(sim_args);
        ASSERT_FALSE(sim_->base_url().empty());
        env_ = std::make_unique<ScopedEnv>(ScopedEnv::Changes{
            {"BRISKO_POS_UPDATE_URL", sim_->base_url() + "/downloads/brisko-pos"},
            {"TMPDIR", folder_.string()},
            {"LANGUAGE", "nl"}});
        TrayContext context;
        context.start_update_check =
            update_check_starter([this](int code) { exits_.push_back(code); });
        tray_ = make_tray(app_, std::move(context));
    }
    // As `start`, but the update base is a server of the test's own that answers `manifest`.
    void start_with_manifest(const std::string& manifest) {
        start({});
        manifest_server_ = std::make_unique<testing::FixedReplyServer>(
            manifest, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n");
        env_.reset();  // puts the environment back before the new values go in
        env_ = std::make_unique<ScopedEnv>(
            ScopedEnv::Changes{{"BRISKO_POS_UPDATE_URL", manifest_server_->base_url()},
                               {"TMPDIR", folder_.string()},
                               {"LANGUAGE", "nl"}});
    }
    void TearDown() override {
        tray_.reset();
        manifest_server_.reset();
        env_.reset();
        sim_.reset();
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }

    void choose_update() { on_menu_event(app_, tray_->context(), "update"); }

    TempDataDir data_;
    App app_;
    fs::path folder_;
    std::unique_ptr<MakerSim> sim_;
    std::unique_ptr<ScopedEnv> env_;
    std::unique_ptr<testing::FixedReplyServer> manifest_server_;
    std::unique_ptr<Tray> tray_;
    std::vector<int> exits_;
};

TEST_F(TrayUpdateTest, YesInstallsAndEndsTheEventLoopWithZero) {
    start({"--update-version", "2.1.0", "--update-notes", "Sneller"});
    QWidget till;
    app_.add_window("kassa", &till);
    Operator person({QMessageBox::Yes});

    choose_update();
    ASSERT_TRUE(spin_until([&] { return !exits_.empty(); }));

    EXPECT_EQ(exits_, std::vector<int>{0});
    ASSERT_EQ(person.seen().size(), 1u);
    const SeenBox& asked = person.seen()[0];
    EXPECT_EQ(asked.title, "Nieuwe versie");
    EXPECT_EQ(asked.text,
              "Er is een nieuwe versie van Brisko POS: 2.1.0 (u heeft 2.0.16).\n\nNieuw:\nSneller"
              "\n\nNu bijwerken? De kassa sluit ongeveer 10 seconden en start daarna vanzelf "
              "opnieuw.");
    EXPECT_EQ(asked.icon, QMessageBox::Question);
    EXPECT_EQ(asked.parent, &till);  // owned by the till window

    const fs::path args = folder_ / "Brisko-POS-Setup-2.1.0.exe.args";
    ASSERT_TRUE(spin_until([&] { return !read_file(args).empty(); }));
    EXPECT_EQ(read_file(args), "/S\n/RUN\n");
    EXPECT_FALSE(UPDATE_RUNNING);
}

TEST_F(TrayUpdateTest, AFailureAfterYesShowsTheWarningWithoutOwnerWhenNoWindowIsOpen) {
    start({"--update-version", "2.1.0", "--update-case", "digest-mismatch"});
    Operator person({QMessageBox::Yes, QMessageBox::Ok});

    choose_update();
    ASSERT_TRUE(spin_until([&] { return person.seen().size() == 2 && !UPDATE_RUNNING; }));

    const SeenBox& warning = person.seen()[1];
    EXPECT_EQ(warning.title, "Updates");
    EXPECT_EQ(warning.text,
              "Controleren op updates is niet gelukt.\n\nHet gedownloade bestand klopt niet "
              "(controlegetal wijkt af). Probeer het later opnieuw.");
    EXPECT_EQ(warning.icon, QMessageBox::Warning);
    EXPECT_EQ(warning.parent, nullptr);
    EXPECT_TRUE(exits_.empty());
    EXPECT_FALSE(fs::exists(folder_ / "Brisko-POS-Setup-2.1.0.exe"));
}

TEST_F(TrayUpdateTest, UpToDateShowsOneInformationBox) {
    start({});
    Operator person({QMessageBox::Ok});

    choose_update();
    ASSERT_TRUE(spin_until([&] { return person.seen().size() == 1 && !UPDATE_RUNNING; }));
    EXPECT_EQ(person.seen()[0].title, "Updates");
    EXPECT_EQ(person.seen()[0].text, "U gebruikt de nieuwste versie (2.0.16).");
    EXPECT_EQ(person.seen()[0].icon, QMessageBox::Information);
}

std::string manifest(const std::string& version, const std::string& notes) {
    return nlohmann::json{{"version", version},
                          {"url", "http://127.0.0.1/Brisko-POS-Setup.exe"},
                          {"sha256", std::string(64, '0')},
                          {"notes", notes}}
        .dump();
}

std::string lines(int count, const std::string& line) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? "\n" : "") + line;
    return text;
}

// `count` CJK characters, each as wide as two letters.
std::string wide_chars(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "\xE4\xB8\xAD";
    return text;
}

// True when the widget lies wholly on its screen's free area.
bool on_screen(const QWidget& widget) {
    const QRect area = widget.screen()->availableGeometry();
    return area.contains(QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()));
}

// Whatever the update server sends, the box it leads to fits on the screen with its buttons, and
// the event loop keeps turning before it and while it is open.
TEST_F(TrayUpdateTest, EveryBoxFitsOnTheScreenAndTheTillKeepsTurning) {
    const struct {
        const char* what;
        std::string manifest;
        QMessageBox::StandardButton answer;
    } cases[] = {
        {"80 short lines of notes", manifest("2.1.0", lines(80, "- Sneller bonnen printen")),
         QMessageBox::No},
        {"5 MB of notes", manifest("2.1.0", std::string(5'000'000, 'n')), QMessageBox::No},
        {"5 MB of notes in words", manifest("2.1.0", lines(500'000, "nieuw in deze versie")),
         QMessageBox::No},
        {"a version of 2 MB", manifest("3.0." + std::string(2'000'000, '9'), ""), QMessageBox::No},
        {"the widest letters",
         manifest("3.0." + std::string(200, 'W'), lines(80, std::string(60, 'W'))),
         QMessageBox::No},
        {"wide characters", manifest("2.1.0", lines(80, wide_chars(60))), QMessageBox::No},
        {"a fault that quotes a megabyte",
         "{\"version\":\"" + std::string(1'000'000, 'a') + "\n\"}", QMessageBox::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_with_manifest(c.manifest);
        int ticks = 0;
        QTimer heartbeat;
        QObject::connect(&heartbeat, &QTimer::timeout, [&ticks] { ++ticks; });
        heartbeat.start(1);
        // The box runs its own loop on this thread: it is looked at and answered from a timer.
        struct Look {
            bool fits = false;
            QString where;
            int buttons = 0;
            int buttons_on_screen = 0;
            int ticks_when_shown = 0;
        };
        std::optional<Look> look;
        bool answered = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QMessageBox* box = testing::visible_box();
            if (box == nullptr || answered) return;
            if (!look) {
                const QRect g = box->frameGeometry();
                look = Look{on_screen(*box),
                            QString("%1x%2+%3+%4 global %5,%6")
                                .arg(g.width())
                                .arg(g.height())
                                .arg(g.x())
                                .arg(g.y())
                                .arg(box->mapToGlobal(QPoint(0, 0)).x())
                                .arg(box->mapToGlobal(QPoint(0, 0)).y()),
                            static_cast<int>(box->buttons().size()), 0, ticks};
                for (QAbstractButton* button : box->buttons()) {
                    look->buttons_on_screen += on_screen(*button) ? 1 : 0;
                }
            }
            // Answered once the till's other work has had its turns under the open box.
            if (ticks > look->ticks_when_shown + 3 && box->button(c.answer) != nullptr) {
                answered = true;
                box->button(c.answer)->click();
            }
        });
        poll.start(10);

        choose_update();
        ASSERT_TRUE(spin_until([&] { return answered && !UPDATE_RUNNING; }));
        ASSERT_TRUE(look);
        EXPECT_TRUE(look->fits) << look->where.toStdString() << " on a screen of "
                                << QGuiApplication::primaryScreen()->availableGeometry().height();
        EXPECT_EQ(look->buttons, c.answer == QMessageBox::Ok ? 1 : 2);
        EXPECT_EQ(look->buttons_on_screen, look->buttons);
        EXPECT_GT(look->ticks_when_shown, 0);  // the loop turned while the check ran
        TearDown();
    }
}

// A check chosen while the first one's information box is open is ignored: no request, no second
// box. The checks run on threads of the test's own, so that it knows when the second has ended.
TEST_F(TrayUpdateTest, ACheckChosenWhileTheInformationBoxIsOpenIsIgnored) {
    start({});
    std::vector<std::thread> checks;
    std::atomic<int> ended{0};
    TrayContext context;
    context.start_update_check = [&](App& app, bool interactive) {
        checks.emplace_back([&ended, host = update_host(app, {}), interactive] {
            run_update_check(host, interactive);
            ++ended;
        });
    };
    const auto choose = [&] { on_menu_event(app_, context, "update"); };
    int boxes = 0;
    bool second_ended_under_the_box = false;
    QPointer<QMessageBox> first;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr || !box->isVisible() || box == first.data()) continue;
            ++boxes;
            if (first) {
                box->button(QMessageBox::Ok)->click();  // a second box: the fault
                continue;
            }
            first = box;
            choose();
        }
        if (first && ended == 1) {
            second_ended_under_the_box = true;
            first->button(QMessageBox::Ok)->click();
        }
    });
    poll.start(10);

    choose();
    const bool both_ended = spin_until([&] { return ended == 2; });
    // A check still waiting for its box cannot be joined: the test has failed then anyway.
    for (std::thread& check : checks) both_ended ? check.join() : check.detach();
    ASSERT_TRUE(both_ended);
    EXPECT_TRUE(second_ended_under_the_box);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(sim_->requests().size(), 1u);
    EXPECT_FALSE(UPDATE_RUNNING);
}

}  // namespace
}  // namespace brisko
