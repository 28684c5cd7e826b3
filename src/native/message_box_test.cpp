/*
 * Tests message boxes at two levels. Some tests check the BoxContent that question_box,
 * message_box and wrappable build. Others show real boxes through ask_yes_no, show_message and
 * run_box, from worker threads or the event-loop thread. In those, a polling helper plays the
 * operator on the event-loop thread: it finds the visible QMessageBox, records it as a SeenBox,
 * and presses a button or key. The tests check what the caller gets back, that boxes asked for
 * together appear one at a time, and how an owner window changes a box.
 */
#include "src/native/message_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "src/native/box_line.h"
#include "src/native/language.h"
#include "src/native/test_application.h"

namespace brisko {
namespace {

using testing::on_worker_thread;
using testing::test_application;

// Each case checks the same button order, Yes first and No second, so only the button texts depend
// on the language flag.
TEST(BoxContent, QuestionHasYesThenNoInTheOperatorsLanguage) {
    const struct {
        bool french;
        std::string yes;
        std::string no;
    } cases[] = {{false, "Ja", "Nee"}, {true, "Oui", "Non"}};
    for (const auto& c : cases) {
        const BoxContent box = question_box("Update", "Nu installeren?", c.french);
        EXPECT_EQ(box.title, "Update");
        EXPECT_EQ(box.text, "Nu installeren?");
        EXPECT_EQ(box.icon, BoxIcon::question);
        ASSERT_EQ(box.buttons.size(), 2u);
        EXPECT_EQ(box.buttons[0].button, BoxButton::yes);
        EXPECT_EQ(box.buttons[0].text, c.yes);
        EXPECT_EQ(box.buttons[1].button, BoxButton::no);
        EXPECT_EQ(box.buttons[1].text, c.no);
    }
}

// A message always has exactly one OK button, whatever the language flag. Only the warning flag
// changes the icon.
TEST(BoxContent, MessageHasOnlyOkAndTheIconOfItsKind) {
    const struct {
        bool warning;
        bool french;
        BoxIcon icon;
    } cases[] = {
        {true, false, BoxIcon::warning},
        {false, false, BoxIcon::information},
        {true, true, BoxIcon::warning},
        {false, true, BoxIcon::information},
    };
    for (const auto& c : cases) {
        const BoxContent box = message_box("Brisko POS", "Klaar.", c.warning, c.french);
        EXPECT_EQ(box.title, "Brisko POS");
        EXPECT_EQ(box.text, "Klaar.");
        EXPECT_EQ(box.icon, c.icon);
        ASSERT_EQ(box.buttons.size(), 1u);
        EXPECT_EQ(box.buttons[0].button, BoxButton::ok);
        EXPECT_EQ(box.buttons[0].text, "OK");
    }
}

// A word longer than a box line gets places to wrap, so that the box keeps its own width.
TEST(BoxContent, LongWordsGetPlacesToWrap) {
    // The separator the expected texts show where a place to wrap is inserted; no other character
    // is expected there.
    const std::string zwsp = "\xE2\x80\x8B";
    // Two bytes in UTF-8, so the 41 of them below make 82 bytes but only 41 characters.
    const std::string e_acute = "\xC3\xA9";
    std::string accents;
    // The cases below expect a limit of 40 characters per run. 100 x's become 40, separator, 40,
    // separator, 20. A run of exactly 40 is left alone, and a newline starts the count again.
    for (int i = 0; i < 41; ++i) accents += e_acute;
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"Nu bijwerken? Ja of nee.", "Nu bijwerken? Ja of nee."},
        {std::string(40, 'x'), std::string(40, 'x')},
        {std::string(100, 'x'),
         std::string(40, 'x') + zwsp + std::string(40, 'x') + zwsp + std::string(20, 'x')},
        {std::string(39, 'x') + " " + std::string(41, 'y') + "\n" + std::string(40, 'z'),
         std::string(39, 'x') + " " + std::string(40, 'y') + zwsp + "y\n" + std::string(40, 'z')},
        {accents, accents.substr(0, 80) + zwsp + e_acute},  // counted in characters
        {std::string(30, 'x') + zwsp + std::string(30, 'x'),
         std::string(30, 'x') + zwsp + std::string(30, 'x')},
    };
    // Every case is checked three times: through wrappable directly and as the text of both kinds
    // of box. This shows both builders apply the same wrapping.
    for (const auto& c : cases) {
        EXPECT_EQ(wrappable(c.text), c.shown) << c.text;
        EXPECT_EQ(question_box("Update", c.text, false).text, c.shown);
        EXPECT_EQ(message_box("Update", c.text, true, false).text, c.shown);
    }
}

// What the operator would have seen of a box.
struct SeenBox {
    // Read from the box while it is open, because after it is answered the box may be gone.
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    qsizetype button_count = 0;
    QString yes, no, ok;  // the texts of those buttons; empty when absent
    QString default_button;
    QWidget* parent = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    // True only when the box belongs to the application's main thread and describe itself runs on
    // that thread.
    bool on_event_loop_thread = false;
};

// Returns an empty string when the box has no button of that kind, so a missing button compares
// unequal to any expected text.
QString button_text(const QMessageBox& box, QMessageBox::StandardButton which) {
    const QAbstractButton* button = box.button(which);
    return button ? button->text() : QString();
}

// Must run while the box is alive. It copies every property into plain values so the test can
// check them after the box has closed.
SeenBox describe(const QMessageBox& box) {
    SeenBox seen;
    seen.title = box.windowTitle();
    seen.text = box.text();
    seen.format = box.textFormat();
    seen.icon = box.icon();
    seen.button_count = box.buttons().size();
    seen.yes = button_text(box, QMessageBox::Yes);
    seen.no = button_text(box, QMessageBox::No);
    seen.ok = button_text(box, QMessageBox::Ok);
    if (box.defaultButton()) seen.default_button = box.defaultButton()->text();
    seen.parent = box.parentWidget();
    seen.modality = box.windowModality();
    seen.on_event_loop_thread = box.thread() == QCoreApplication::instance()->thread() &&
                                QThread::currentThread() == box.thread();
    return seen;
}

// Returns the first visible QMessageBox among the top-level widgets, or null when none is shown.
// Hidden or closed boxes are skipped.
QMessageBox* visible_box() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
    }
    return nullptr;
}

using Press = std::function<void(QMessageBox&)>;

// Plays the operator: waits on the event-loop thread for the first box to appear, notes what it
// shows, then answers it with `press`.
class Operator {
  public:
    // Both timers belong to the constructing thread and fire only while that thread runs an event
    // loop, for example while a box is open on it. The tests construct Operator on the main
    // thread.
    explicit Operator(Press press) : press_(std::move(press)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            QMessageBox* box = visible_box();
            // seen_ ensures only the first box found is recorded and answered. Later boxes are
            // left for the test or the give-up timer.
            if (box == nullptr || seen_) return;
            seen_ = describe(*box);
            press_(*box);
        });
        // Polls every 10 ms, so a box is answered within about one poll of appearing.
        poll_.start(10);
        // Only so that a box nobody recognises cannot hang the test run.
        QObject::connect(&give_up_, &QTimer::timeout, [] {
            ADD_FAILURE() << "no box was answered";
            while (QMessageBox* box = visible_box()) box->reject();
        });
        // Fires once after 60 s. It rejects every visible box, one after the other, until none is
        // left.
        give_up_.setSingleShot(true);
        give_up_.start(60000);
    }

    const std::optional<SeenBox>& seen() const { return seen_; }

  private:
    Press press_;
    QTimer poll_;
    QTimer give_up_;
    std::optional<SeenBox> seen_;
};

// Clicks the button, which ends the box with that button's role, as a mouse press would.
void click(QMessageBox& box, QMessageBox::StandardButton which) {
    box.button(which)->click();
}

// Sends only a key press, synchronously, straight to the box. The tests expect Return to pick the
// default button and Escape to mean No.
void key(QMessageBox& box, int which) {
    QKeyEvent press(QEvent::KeyPress, which, Qt::NoModifier);
    QCoreApplication::sendEvent(&box, &press);
}

class ShownBox : public ::testing::Test {
  protected:
    void SetUp() override { test_application(); }
    // Built with the running machine's language, so the expected Yes and No texts match whichever
    // language the shown box uses.
    const BoxContent question_ = question_box("", "", is_french_ui());
};

// Of the five ways to end the question, only Yes and Return give true; No, Escape and closing the
// window all count as No.
TEST_F(ShownBox, QuestionFromAWorkerRunsOnTheEventLoopAndOnlyYesIsYes) {
    const struct {
        const char* how;
        Press press;
        bool answer;
    } cases[] = {
        {"Yes", [](QMessageBox& box) { click(box, QMessageBox::Yes); }, true},
        {"No", [](QMessageBox& box) { click(box, QMessageBox::No); }, false},
        {"Return", [](QMessageBox& box) { key(box, Qt::Key_Return); }, true},
        {"Escape", [](QMessageBox& box) { key(box, Qt::Key_Escape); }, false},
        {"close", [](QMessageBox& box) { box.close(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const Operator person(c.press);
        const bool answer = on_worker_thread([] {
            // The text contains markup and a newline, and the test expects it shown as plain text,
            // exactly as given.
            return ask_yes_no(nullptr, "Brisko POS", "Wilt u <b>nu</b> bijwerken?\nJa of nee.");
        });
        EXPECT_EQ(answer, c.answer);
        ASSERT_TRUE(person.seen());
        const SeenBox& seen = *person.seen();
        EXPECT_TRUE(seen.on_event_loop_thread);
        EXPECT_EQ(seen.title, "Brisko POS");
        EXPECT_EQ(seen.text, "Wilt u <b>nu</b> bijwerken?\nJa of nee.");
        EXPECT_EQ(seen.format, Qt::PlainText);
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.button_count, 2);
        EXPECT_EQ(seen.yes.toStdString(), question_.buttons[0].text);
        EXPECT_EQ(seen.no.toStdString(), question_.buttons[1].text);
        // The default button is Yes, which is why Return answers true.
        EXPECT_EQ(seen.default_button, seen.yes);
        EXPECT_EQ(seen.parent, nullptr);
        EXPECT_EQ(seen.modality, Qt::NonModal);
    }
    // Each box must be gone once its answer has been returned, so none is left after the loop.
    EXPECT_EQ(visible_box(), nullptr);
}

TEST_F(ShownBox, MessageFromAWorkerHasOnlyOkAndTheIconOfItsKind) {
    for (const bool warning : {true, false}) {
        const Operator person([](QMessageBox& box) { click(box, QMessageBox::Ok); });
        const bool returned = on_worker_thread([&] {
            show_message(nullptr, "Opslaan als PDF", "De PDF kon niet worden opgeslagen.", warning);
            return true;
        });
        EXPECT_TRUE(returned);
        ASSERT_TRUE(person.seen());
        const SeenBox& seen = *person.seen();
        EXPECT_TRUE(seen.on_event_loop_thread);
        EXPECT_EQ(seen.title, "Opslaan als PDF");
        EXPECT_EQ(seen.text, "De PDF kon niet worden opgeslagen.");
        EXPECT_EQ(seen.icon, warning ? QMessageBox::Warning : QMessageBox::Information);
        EXPECT_EQ(seen.button_count, 1);
        EXPECT_EQ(seen.ok, "OK");
    }
}

// The three blocks must run in this order: the third relies on the second having destroyed the
// owner.
TEST_F(ShownBox, OwnedBoxIsModalToItsOwnerAndClosesWithIt) {
    auto owner = std::make_unique<QWidget>();
    owner->show();
    // A QPointer turns null when the owner is destroyed. This lets the later blocks pass an owner
    // that no longer exists.
    const QPointer<QWidget> handle(owner.get());
    {
        const Operator person([](QMessageBox& box) { click(box, QMessageBox::Yes); });
        EXPECT_TRUE(on_worker_thread([&] { return ask_yes_no(handle, "Brisko POS", "Nu?"); }));
        ASSERT_TRUE(person.seen());
        EXPECT_EQ(person.seen()->parent, owner.get());
        EXPECT_EQ(person.seen()->modality, Qt::WindowModal);
    }
    {
        // The till window closing under its question counts as No.
        const Operator person([&](QMessageBox&) { owner.reset(); });
        // Destroying the owner while its question is open ends the box without an answer, and the
        // test expects that to count as No.
        EXPECT_FALSE(on_worker_thread([&] { return ask_yes_no(handle, "Brisko POS", "Nu?"); }));
        EXPECT_TRUE(person.seen());
        EXPECT_EQ(handle, nullptr);
    }
    {
        // An owner that has gone leaves an ordinary box.
        const Operator person([](QMessageBox& box) { click(box, QMessageBox::No); });
        EXPECT_FALSE(on_worker_thread([&] { return ask_yes_no(handle, "Brisko POS", "Nu?"); }));
        ASSERT_TRUE(person.seen());
        EXPECT_EQ(person.seen()->parent, nullptr);
    }
}

// The box is asked for directly on the event-loop thread. The posted call below can only run if
// events keep being dispatched while the box is open. That call is the only thing that answers the
// box, so a true result also proves it ran.
TEST_F(ShownBox, OnTheEventLoopThreadOtherEventsRunWhileTheBoxIsOpen) {
    bool other_work_ran = false;
    const Operator person([&](QMessageBox& box) {
        // Answer only after the program's other work has had its turn under the open box.
        QTimer::singleShot(0, &box, [&other_work_ran, &box] {
            other_work_ran = true;
            click(box, QMessageBox::Yes);
        });
    });
    EXPECT_TRUE(ask_yes_no(nullptr, "Brisko POS", "Nu?"));
    EXPECT_TRUE(other_work_ran);
    ASSERT_TRUE(person.seen());
    EXPECT_TRUE(person.seen()->on_event_loop_thread);
}

// Counts every visible QMessageBox. A count above one would mean boxes stacked on screen.
int shown_boxes() {
    int shown = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(widget) != nullptr && widget->isVisible()) ++shown;
    }
    return shown;
}

// Plays an operator who answers each box by its title, one poll at a time, and notes how many
// boxes were on screen at once.
class TitledAnswers {
  public:
    // A box whose title is not in the map is left open. At most one box is answered per 10 ms
    // poll.
    explicit TitledAnswers(std::map<QString, QMessageBox::StandardButton> answers)
        : answers_(std::move(answers)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            // Sampled at every poll, before answering, so it is the highest number of boxes seen
            // on screen at any poll.
            most_at_once_ = std::max(most_at_once_, shown_boxes());
            if (QMessageBox* box = visible_box(); box && answers_.contains(box->windowTitle())) {
                order_.push_back(box->windowTitle().toStdString());
                box->button(answers_.at(box->windowTitle()))->click();
            }
        });
        poll_.start(10);
    }
    int most_at_once() const { return most_at_once_; }
    const std::vector<std::string>& order() const { return order_; }

  private:
    std::map<QString, QMessageBox::StandardButton> answers_;
    QTimer poll_;
    int most_at_once_ = 0;
    std::vector<std::string> order_;
};

// Boxes from several threads at once come one after the other, each with its own answer.
TEST_F(ShownBox, BoxesAskedForTogetherComeOneAtATime) {
    const TitledAnswers person({{"een", QMessageBox::Yes},
                                {"twee", QMessageBox::No},
                                {"drie", QMessageBox::Ok},
                                {"vier", QMessageBox::Yes}});
    // Four threads ask at once. Answers are gathered in the order the futures were made: een,
    // twee, vier, drie. The expected answers are therefore Yes, No, Yes, OK, whatever order the
    // boxes were shown in.
    const auto answers = on_worker_thread([] {
        std::vector<std::future<std::optional<BoxButton>>> asked;
        for (const char* title : {"een", "twee", "vier"}) {
            asked.push_back(std::async(std::launch::async, [title] {
                return run_box(nullptr, question_box(title, "Nu?", false));
            }));
        }
        asked.push_back(std::async(std::launch::async, [] {
            return run_box(nullptr, message_box("drie", "Klaar.", false, false));
        }));
        std::vector<std::optional<BoxButton>> answers;
        for (auto& answer : asked) answers.push_back(answer.get());
        return answers;
    });
    EXPECT_EQ(answers, (std::vector<std::optional<BoxButton>>{BoxButton::yes, BoxButton::no,
                                                              BoxButton::yes, BoxButton::ok}));
    EXPECT_EQ(person.order().size(), 4u);
    // One means the boxes queued: none appeared until the one before it was answered.
    EXPECT_EQ(person.most_at_once(), 1);
    EXPECT_EQ(visible_box(), nullptr);
}

// The operator's own choice while a box is open (a menu entry on the event-loop thread) brings
// that box to the front instead of stacking a second one on it, whoever opened the first.
TEST_F(ShownBox, ABoxAskedForOnTheEventLoopWhileOneIsOpenBringsThatOneToTheFront) {
    // Runs twice: once with the first box opened from a worker and once from the event loop
    // itself.
    for (const bool first_from_worker : {true, false}) {
        SCOPED_TRACE(first_from_worker ? "open box from a worker" : "open box from the loop");
        std::vector<bool> second_answers;
        int boxes_when_asked = 0;
        QPointer<QMessageBox> first_box;
        // Runs on the event loop while the first box is open. It asks twice more, then answers the
        // first box with Yes.
        const auto ask_twice_more = [&] {
            first_box = visible_box();
            // The first box is minimized so the check below can show that a second request
            // restored it.
            first_box->showMinimized();
            for (int i = 0; i < 2; ++i) {
                // The test expects each of these calls to return No at once instead of opening a
                // second box, with one box still on screen.
                second_answers.push_back(ask_yes_no(nullptr, "tweede", "Nu?"));
                boxes_when_asked = shown_boxes();
            }
            EXPECT_FALSE(first_box->isMinimized());
            first_box->button(QMessageBox::Yes)->click();
        };
        // Posted rather than called, so ask_twice_more runs after the poll handler has returned.
        const Operator person([&](QMessageBox&) { QTimer::singleShot(0, ask_twice_more); });
        const bool first_answer =
            first_from_worker
                ? on_worker_thread([] { return ask_yes_no(nullptr, "eerste", "Nu?"); })
                : ask_yes_no(nullptr, "eerste", "Nu?");
        EXPECT_TRUE(first_answer);
        EXPECT_EQ(second_answers, (std::vector<bool>{false, false}));
        EXPECT_EQ(boxes_when_asked, 1);
        EXPECT_EQ(visible_box(), nullptr);
    }
}

// A box from a worker waits for the one the event loop shows, and does not hold that one's
// answer back: the caller has it while the worker's box is on screen.
TEST_F(ShownBox, AWaitingBoxDoesNotHoldTheOpenOnesAnswerBack) {
    // The worker's box can only appear after the first box is answered. The loop below waits for
    // it while the main thread keeps dispatching events.
    std::thread worker;
    std::optional<BoxButton> workers_answer;
    const Operator person([&](QMessageBox& box) {
        worker = std::thread([&] {
            workers_answer = run_box(nullptr, message_box("later", "Klaar.", false, false));
        });
        // The worker's box is asked for, and waits, before this one is answered.
        auto* until_waiting = new QTimer(&box);
        QObject::connect(until_waiting, &QTimer::timeout, &box, [&box] {
            // Answers only once exactly one box is waiting, meaning the worker's request is queued
            // behind this box.
            if (BoxLine::of_application().waiting() == 1) box.button(QMessageBox::Yes)->click();
        });
        until_waiting->start(10);
    });
    EXPECT_TRUE(ask_yes_no(nullptr, "eerste", "Nu?"));
    QMessageBox* later = nullptr;
    // Gives the worker's box up to 1000 rounds of at most 10 ms each to appear, dispatching events
    // in between.
    for (int i = 0; i < 1000 && later == nullptr; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (QMessageBox* box = visible_box(); box && box->windowTitle() == "later") later = box;
    }
    ASSERT_NE(later, nullptr);
    later->button(QMessageBox::Ok)->click();
    // Joined before its answer is read and before the std::thread is destroyed. Destroying a
    // joinable std::thread would terminate the program.
    worker.join();
    EXPECT_EQ(workers_answer, BoxButton::ok);
}

}  // namespace
}  // namespace brisko
