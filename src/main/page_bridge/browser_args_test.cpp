/*
 * Pins the exact output of browser_args: the fixed switches when silent printing is off, and the
 * same with " --kiosk-printing" added when it is on.
 */
#include "browser_args.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

TEST(BrowserArgs, AreTheFixedSwitches) {
    const QString args = browser_args(false);

    EXPECT_EQ(args,
              "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,Translate,"
              "TranslateUI --autoplay-policy=no-user-gesture-required");
    EXPECT_EQ(args.size(), 127);
}

TEST(BrowserArgs, AddKioskPrintingWhenSilent) {
    EXPECT_EQ(browser_args(true), browser_args(false) + " --kiosk-printing");
}

}  // namespace
}  // namespace brisko
