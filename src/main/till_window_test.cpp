#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "main/app.h"
#include "main/payment_guard.h"
#include "main/till_lifetime.h"
#include "main/windows.h"
#include "opi/opi_shared.h"
#include "opi/routes/payment_registry.h"
#include "src/native/test_application.h"
#include "src/native/test_box_operator.h"
#include "tests/support/temp_data_dir.h"

// The till window's hold on the program, with stand-in windows: closing the real till is tested
// end to end, where its page asks for it.

namespace brisko {
namespace {

using testing::Operator;
using testing::TempDataDir;
using Ends = std::vector<int>;

std::string log_text(const TempDataDir& data) {
    std::ifstream in(data.path() / "log.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An application handle whose program end is noted instead of carried out.
struct NotedApp {
    NotedApp() {
        testing::test_application();
        app.set_program_end([this](int code) { ends.push_back(code); });
    }
    App app;
    Ends ends;
};

// A till as open_till makes it: deleted when closed, registered and watched.
QPointer<QWidget> open_stand_in_till(App& app) {
    auto* till = new QWidget();
    till->setAttribute(Qt::WA_DeleteOnClose);
    app.add_window("kassa", till);
    watch_till(app, till);
    till->show();
    return till;
}

// Closes the window as the operator or the page does, and lets its deletion happen.
bool close_now(QWidget* window) {
    const bool closed = window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return closed;
}

// Runs the event loop until `done`, at most for `limit`.
template <class Done>
void wait_until(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

TEST(TillWindow, ClosingIsRefusedWhileACardPaymentRuns) {
    const TempDataDir data;
    NotedApp noted;
    const auto opi = create_opi_shared(LogCallback());
    noted.app.services().agent = AgentHandle{"https://k.test", LogCallback(), opi};
    ASSERT_TRUE(begin_payment(opi->state, "1.00", "", "127.0.0.1:4100"));
    const QPointer<QWidget> till = open_stand_in_till(noted.app);

    {
        const Operator person(QMessageBox::Ok);
        EXPECT_FALSE(close_now(till));
        // A second close while the warning is due (the window manager's) brings no second box.
        EXPECT_FALSE(close_now(till));
        wait_until([&] { return person.seen().has_value(); });
        wait_until([] { return false; }, std::chrono::milliseconds(200));  // for a second box
        EXPECT_EQ(person.boxes(), 1);
        ASSERT_TRUE(person.seen());
        EXPECT_EQ(person.seen()->title, "Brisko POS");
        EXPECT_EQ(person.seen()->text, QString::fromUtf8(localized(kQuitDuringPayment).data()));
        EXPECT_EQ(person.seen()->icon, QMessageBox::Warning);
        EXPECT_EQ(person.seen()->parent, till.data());
    }
    ASSERT_TRUE(till);
    EXPECT_TRUE(till->isVisible());
    EXPECT_EQ(noted.ends, Ends{});
    EXPECT_EQ(log_text(data).find("Kassa gesloten."), std::string::npos);

    // Once the payment has its outcome, the till closes and takes the program with it.
    opi->state.current->status = "gelukt";
    const Operator person(QMessageBox::Ok);  // only to notice a box that should not come
    EXPECT_TRUE(close_now(till));
    QCoreApplication::processEvents();
    EXPECT_FALSE(person.seen());
    EXPECT_FALSE(till);
    EXPECT_EQ(noted.ends, Ends{0});
}

TEST(TillWindow, ClosingEndsTheProgramWhateverItOpenedUnlessThePairingWindowIsOpen) {
    const struct {
        bool pairing_open;
        Ends ends;
    } cases[] = {{false, {0}}, {true, {}}};
    for (const auto& c : cases) {
        const TempDataDir data;
        NotedApp noted;
        QWidget display;
        noted.app.add_window("display", &display);
        display.show();
        QWidget same_host_window;  // a window the till page opened: not one of the shell's own
        same_host_window.show();
        QWidget pairing;
        if (c.pairing_open) {
            noted.app.add_window("activeren", &pairing);
            pairing.show();
        }
        const QPointer<QWidget> till = open_stand_in_till(noted.app);

        EXPECT_TRUE(close_now(till));
        EXPECT_FALSE(till);
        EXPECT_FALSE(display.isVisible());
        EXPECT_EQ(noted.ends, c.ends) << "pairing open: " << c.pairing_open;
        EXPECT_NE(log_text(data).find(" - Kassa gesloten.\n"), std::string::npos);
    }
}

TEST(TillWindow, RestoringAMinimisedTillKeepsItFullScreen) {
    NotedApp noted;
    QWidget till;
    noted.app.add_window("kassa", &till);
    till.showFullScreen();
    till.showMinimized();
    ASSERT_TRUE(till.isMinimized());

    open_till(noted.app);  // what the tray, its left click and a second launch do
    EXPECT_FALSE(till.isMinimized());
    EXPECT_TRUE(till.isFullScreen());
    EXPECT_TRUE(till.isVisible());
}

}  // namespace
}  // namespace brisko
