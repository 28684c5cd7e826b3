/*
 * Checks normalize_amount on texts it accepts, with their two-decimal results, and on texts it
 * refuses, each with "ongeldig bedrag".
 */
#include "opi/routes/amount.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

TEST(NormalizeAmount, Accepted) {
    // "0,004" passes although it rounds to "0.00": the positive check is made on the number read,
    // before rounding.
    const std::pair<const char*, const char*> cases[] = {
        {"12,5", "12.50"},
        {" 7 ", "7.00"},
        {"100000", "100000.00"},
        {"1e2", "100.00"},
        {"0,004", "0.00"},
        {"0.125", "0.12"},  // exact tie: even
        {"0.375", "0.38"},
        {"2.675", "2.67"},  // the double is just below 2.675
        {"+3", "3.00"},
        {"1.", "1.00"},
        {".5", "0.50"},
        {"\xC2\xA0"
         "9,99\t",
         "9.99"},
    };
    for (const auto& [text, expected] : cases) {
        const auto amount = normalize_amount(text);
        ASSERT_TRUE(amount) << text;
        EXPECT_EQ(*amount, expected) << text;
    }
}

TEST(NormalizeAmount, Refused) {
    // "1.234,50" becomes "1.234.50", which does not read whole; "1e999" is out of range for a
    // double; "-0" fails the positive check.
    for (const char* text : {"100000,01", "0", "-5", "1.234,50", "inf", "NaN", "", "abc", "1e999",
                             "0x10", "12 50", "++1", "1,2,3", "-0"}) {
        const auto amount = normalize_amount(text);
        ASSERT_FALSE(amount) << text;
        EXPECT_EQ(amount.error(), "ongeldig bedrag");
    }
}

}  // namespace
}  // namespace brisko
