/*
 * Tests RefusalLog against time points taken from one start, so nothing really waits: each address
 * named once, the cap on named addresses, and when summary, due and flush release the count.
 */
#include "opi/device/refusal_log.h"

#include <gtest/gtest.h>

#include <vector>

namespace brisko {
namespace {

using namespace std::chrono_literals;

// A flood from one address, a second address, and the minute that lets a count through.
TEST(RefusalLog, FirstOfEachAddressThenOneCountAMinute) {
    struct Step {
        std::string peer;
        std::chrono::seconds at;
        std::optional<std::string> line;
    };
    const std::vector<Step> steps = {
        {"10.0.0.9", 0s, "[OPI] Verbinding geweigerd van 10.0.0.9 (verwacht 10.0.0.5)"},
        {"10.0.0.9", 0s, std::nullopt},  // the count begins
        {"10.0.0.9", 30s, std::nullopt},
        {"10.0.0.7", 31s, "[OPI] Verbinding geweigerd van 10.0.0.7 (verwacht 10.0.0.5)"},
        {"10.0.0.7", 59s, std::nullopt},
        {"10.0.0.9", 60s, "[OPI] Nog 4 verbindingen geweigerd sinds de vorige melding"},
        {"10.0.0.9", 61s, std::nullopt},  // a new count begins
        {"10.0.0.7", 120s, std::nullopt},
        {"10.0.0.9", 121s, "[OPI] Nog 3 verbindingen geweigerd sinds de vorige melding"},
    };
    RefusalLog log;
    const auto start = RefusalLog::Clock::now();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(log.refuse(steps[i].peer, "10.0.0.5", start + steps[i].at), steps[i].line)
            << "step " << i;
    }
}

TEST(RefusalLog, ManyAddressesAreCountedBeyondTheNamedOnes) {
    RefusalLog log;
    const auto start = RefusalLog::Clock::now();
    std::size_t named = 0;
    for (int i = 0; i < 1000; ++i) {
        if (log.refuse("10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250), "x",
                       start)) {
            ++named;
        }
    }
    EXPECT_EQ(named, RefusalLog::kNamedAddresses);
    // The count began at start, so 59s holds it back and 60s releases the other 984.
    EXPECT_EQ(log.summary(start + 59s), std::nullopt);
    EXPECT_EQ(log.summary(start + 60s), "[OPI] Nog " +
                                            std::to_string(1000 - RefusalLog::kNamedAddresses) +
                                            " verbindingen geweigerd sinds de vorige melding");
    // The summary at 60s emptied the count, so nothing is due however late the next call comes.
    EXPECT_EQ(log.summary(start + 200s), std::nullopt);
}

// The count that runs is due a minute after it began, whether or not anything connects then, and
// the listener's end takes it whatever its age.
TEST(RefusalLog, TheCountIsDueAMinuteAfterItBeganAndTheEndTakesItAtOnce) {
    RefusalLog log;
    const auto start = RefusalLog::Clock::now();
    EXPECT_EQ(log.due(), std::nullopt);
    EXPECT_EQ(log.flush(), std::nullopt);
    ASSERT_TRUE(log.refuse("10.0.0.9", "10.0.0.5", start));
    EXPECT_EQ(log.due(), std::nullopt);  // named, nothing counted

    EXPECT_EQ(log.refuse("10.0.0.9", "10.0.0.5", start + 5s), std::nullopt);
    EXPECT_EQ(log.refuse("10.0.0.9", "10.0.0.5", start + 20s), std::nullopt);
    // The count began with the refusal at 5s, not with the named one at 0s, so it is due at 65s.
    EXPECT_EQ(log.due(), start + 65s);
    EXPECT_EQ(log.summary(start + 64s), std::nullopt);
    EXPECT_EQ(log.summary(start + 65s),
              "[OPI] Nog 2 verbindingen geweigerd sinds de vorige melding");
    EXPECT_EQ(log.due(), std::nullopt);

    EXPECT_EQ(log.refuse("10.0.0.9", "10.0.0.5", start + 70s), std::nullopt);
    // A new count began at 70s and is due at 130s; flush releases it before then.
    EXPECT_EQ(log.due(), start + 130s);
    EXPECT_EQ(log.flush(), "[OPI] Nog 1 verbindingen geweigerd sinds de vorige melding");
    EXPECT_EQ(log.due(), std::nullopt);
    EXPECT_EQ(log.flush(), std::nullopt);
}

}  // namespace
}  // namespace brisko
