/*
 * Checks the owner's order of preference with a plain set, then with real widgets registered on an
 * App, from the event-loop thread and from a worker, including a kept owner whose window is
 * deleted.
 */
#include "src/native/dialog_owner.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "src/main/app.h"
#include "src/native/test_application.h"

namespace brisko {
namespace {

using testing::on_worker_thread;
using testing::test_application;

// Every combination of the three labelled windows, plus an unrelated one, so each preference step
// is proven separately.
TEST(FirstExistingLabel, TillThenPairingThenDisplay) {
    const struct {
        std::set<std::string_view> open;
        std::optional<std::string_view> owner;
    } cases[] = {
        {{}, std::nullopt},
        {{"display"}, "display"},
        {{"activeren"}, "activeren"},
        {{"kassa"}, "kassa"},
        {{"activeren", "display"}, "activeren"},
        {{"kassa", "activeren"}, "kassa"},
        {{"kassa", "display"}, "kassa"},
        {{"kassa", "activeren", "display"}, "kassa"},
        {{"instellingen"}, std::nullopt},  // other windows never own a dialog
    };
    for (const auto& c : cases) {
        const auto owner =
            first_existing_label([&](std::string_view label) { return c.open.count(label) > 0; });
        // Only the set's size is printed on failure, which with the order above still tells the
        // failing case.
        EXPECT_EQ(owner, c.owner) << c.open.size();
    }
}

TEST(FirstExistingWindow, FindsTheWindowFromAnyThreadAndForgetsAClosedOne) {
    test_application();
    App app;
    EXPECT_EQ(first_existing_window(app), nullptr);

    auto display = std::make_unique<QWidget>();
    app.add_window("display", display.get());
    EXPECT_EQ(first_existing_window(app), display.get());

    auto till = std::make_unique<QWidget>();
    auto pairing = std::make_unique<QWidget>();
    app.add_window("activeren", pairing.get());
    app.add_window("kassa", till.get());
    EXPECT_EQ(first_existing_window(app), till.get());
    // A worker thread must reach the same answer, since the lookup hops to the event-loop thread.
    EXPECT_EQ(on_worker_thread([&] { return first_existing_window(app); }), till.get());

    // A caller that keeps the owner for several boxes sees it go when the window closes.
    const QPointer<QWidget> kept = first_existing_window(app);
    // Deleting the widget is what closes it here; the QPointer taken earlier must then read null.
    till.reset();
    EXPECT_EQ(kept, nullptr);
    // With the till gone, the pairing window is next in line, ahead of the display.
    EXPECT_EQ(on_worker_thread([&] { return first_existing_window(app); }), pairing.get());
}

}  // namespace
}  // namespace brisko
