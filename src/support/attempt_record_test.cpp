/*
 * Table-driven tests of the attempt record: which record texts count as today's attempts, which
 * counts and record ages allow another attempt, and that a written record reads back with a
 * ten-character local date.
 */
#include "support/attempt_record.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;

TEST(AttemptRecord, CountsOnlyTodaysAttempts) {
    struct Case {
        const char* record;
        std::uint32_t attempts;
    };
    // The record's first word must equal today's text byte for byte; a sign other than one leading
    // "+", trailing characters, or a count above 32 bits all make the count 0.
    const Case cases[] = {
        {"2026-12-16 2", 2},
        {"2026-12-16 +2", 2},
        {"  2026-12-16\t\n3\n", 3},
        {"2026-12-16 2 extra words", 2},
        {"2026-12-15 3", 0},  // yesterday: a new day starts again
        {"2026-12-16", 0},    // no count
        {"", 0},
        {"2026-12-16 twee", 0},  // not a number
        {"2026-12-16 -1", 0},
        {"2026-12-16 +", 0},
        {"2026-12-16 2x", 0},
        {"2026-12-16 4294967295", 4294967295u},
        {"2026-12-16 4294967296", 0},  // beyond 32 bits
        {"2026-12-16x 1", 0},          // the date must be today exactly
        {"02026-12-16 1", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(attempts_today(c.record, "2026-12-16"), c.attempts) << c.record;
    }
}

TEST(AttemptRecord, AllowsThreeADayTenMinutesApart) {
    struct Case {
        std::uint32_t attempts;
        std::optional<milliseconds> since_written;
        bool allowed;
    };
    // The pause boundary sits at exactly 600000 ms; negative ages, as after a clock set back,
    // never hold an attempt back, but three attempts block whatever the age.
    const Case cases[] = {
        {0, std::nullopt, true},
        {2, std::nullopt, true},
        {3, std::nullopt, false},
        {3, minutes(60), false},
        {1, minutes(5), false},
        {1, minutes(11), true},
        {1, milliseconds(0), false},
        {1, milliseconds(599'999), false},
        {1, milliseconds(600'000), true},
        {1, milliseconds(-1), true},  // written "in the future": the clock went back
        {1, minutes(-30), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(attempt_allowed(c.attempts, c.since_written), c.allowed)
            << c.attempts << " attempts, written "
            << (c.since_written ? std::to_string(c.since_written->count()) + " ms ago" : "never");
    }
}

TEST(AttemptRecord, RecordTextAndDate) {
    EXPECT_EQ(attempt_record_text("2026-12-16", 1), "2026-12-16 1");
    // Uses the real current time, so only the date's shape is checked: ten characters with dashes
    // at positions 4 and 7.
    const std::string today = local_date(std::time(nullptr));
    EXPECT_EQ(attempts_today(attempt_record_text(today, 3), today), 3u);
    ASSERT_EQ(today.size(), 10u);
    EXPECT_EQ(today[4], '-');
    EXPECT_EQ(today[7], '-');
}

}  // namespace
}  // namespace brisko
