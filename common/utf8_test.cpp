/*
 * Checks that lossy_utf8 replaces each maximal ill-formed part by one U+FFFD and that trimming
 * removes multi-byte white space.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

TEST(Utf8, LossyReplacesEachMaximalIllFormedPart) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xE2\x82", "\xEF\xBF\xBD"},  // a truncated sequence is one character
        {"\xE2\x82x", "\xEF\xBF\xBDx"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate: three parts
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(lossy_utf8(bytes), text);
        // Whatever lossy_utf8 returns must also pass the stricter decode_one check inside
        // is_valid_utf8.
        EXPECT_TRUE(is_valid_utf8(lossy_utf8(bytes)));
    }
}

TEST(Utf8, TrimsUnicodeWhiteSpace) {
    EXPECT_EQ(trim_unicode_whitespace("\xE2\x80\x83 a b\t\xC2\xA0"), "a b");
    EXPECT_EQ(trim_unicode_whitespace("\xC2\xA0"), "");
    // An undecodable leading byte stops the trimming there instead of being skipped.
    EXPECT_EQ(trim_unicode_whitespace("\xFF x"), "\xFF x");
}

}  // namespace
}  // namespace brisko
