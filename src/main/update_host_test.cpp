#include "main/update_host.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "main/app.h"
#include "native/scoped_env.h"
#include "src/main/tray/tray.h"
#include "src/native/test_application.h"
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
    void TearDown() override {
        tray_.reset();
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

}  // namespace
}  // namespace brisko
