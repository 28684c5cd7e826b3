/*
 * Checks both conversions on characters of one to four UTF-8 bytes, including one that needs a
 * surrogate pair, and how unpaired surrogates and invalid bytes are handled.
 */
#include "common/utf16.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

TEST(Utf16, RoundTripsEveryLength) {
    const std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";  // a, é, €, U+1F600
    const std::u16string units = to_utf16(text);
    EXPECT_EQ(units, (std::u16string{u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(from_utf16(units), text);
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacementCharacters) {
    const std::pair<std::u16string, std::string> cases[] = {
        {{u'x', 0xD800}, "x\xef\xbf\xbd"},
        {{0xDC00, u'y'}, "\xef\xbf\xbdy"},
        {{0xD800, 0xD800, 0xDC00}, "\xef\xbf\xbd\xf0\x90\x80\x80"},
    };
    for (const auto& [units, text] : cases) EXPECT_EQ(from_utf16(units), text);
}

TEST(Utf16, InvalidUtf8IsReplacedNotDropped) {
    EXPECT_EQ(to_utf16("a\xff"
                       "b"),
              (std::u16string{u'a', 0xFFFD, u'b'}));
    // The string_view carries its length, so the zero byte is converted to unit 0 instead of
    // ending the text.
    EXPECT_EQ(to_utf16(std::string_view("a\0b", 3)), (std::u16string{u'a', 0, u'b'}));
}

}  // namespace
}  // namespace brisko
