/*
 * Checks excerpt against a table of named texts and bounds, so a failure shows which case broke.
 * It then feeds it texts of megabytes and checks that each result stays short, ends in dots and
 * starts like its input.
 */
#include "common/text_excerpt.h"

#include <gtest/gtest.h>

#include <string>

namespace brisko {
namespace {

// The dots are three bytes, so the size checks below subtract kDots.size() rather than 1.
const std::string kDots = "\xE2\x80\xA6";  // …

std::string lines_of(int count, const std::string& line) {
    std::string text;
    // Puts a break between lines and none after the last, so the text has exactly `count` lines
    // and no empty trailing one.
    for (int i = 0; i < count; ++i) text += (i ? "\n" : "") + line;
    return text;
}

TEST(TextExcerpt, KeepsWhatFitsAndCutsTheRestWithDots) {
    const std::string wide = "\xE4\xB8\xAD";  // one CJK character: two columns
    std::string wide_line;
    // 26 characters of two columns make 52 columns, two more than a counted line. With one line
    // allowed, 25 characters fit: the 75 bytes the case expects.
    for (int i = 0; i < 26; ++i) wide_line += wide;
    // In the wrap case, 120 x's fill 50, 50 and 20 columns, three lines, so a two-line bound keeps
    // 100. In the break case, CR, the multi-byte separator and the vertical tab each end a line,
    // so d is cut.
    const struct {
        const char* what;
        std::string text;
        ExcerptBound bound;
        std::string shown;
    } cases[] = {
        {"short", "Sneller bonnen printen", {20, 2000}, "Sneller bonnen printen"},
        {"empty", "", {20, 2000}, ""},
        {"exactly the characters", std::string(100, 'v'), {2, 100}, std::string(100, 'v')},
        {"one character more", std::string(101, 'v'), {2, 100}, std::string(100, 'v') + kDots},
        {"counted in characters", "\xC3\xA9\xC3\xA9\xC3\xA9", {1, 2}, "\xC3\xA9\xC3\xA9" + kDots},
        {"exactly the lines", lines_of(20, "regel"), {20, 2000}, lines_of(20, "regel")},
        {"80 lines", lines_of(80, "regel"), {20, 2000}, lines_of(20, "regel") + kDots},
        {"CR LF is one break", "a\r\nb\r\nc", {3, 100}, "a\r\nb\r\nc"},
        {"every kind of break counts",
         "a\rb\xE2\x80\xA8"
         "c\x0b"
         "d",
         {3, 100},
         "a\rb\xE2\x80\xA8"
         "c" +
             kDots},
        {"a long line counts as the lines it wraps to",
         std::string(120, 'x'),
         {2, 2000},
         std::string(100, 'x') + kDots},
        {"wide characters take two columns", wide_line, {1, 2000}, wide_line.substr(0, 75) + kDots},
        {"malformed bytes become U+FFFD",
         "a\xFF"
         "b",
         {1, 100},
         "a\xEF\xBF\xBD"
         "b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(excerpt(c.text, c.bound), c.shown) << c.what;
    }
}

// A text of megabytes, on one line or on many, comes back as a short one.
TEST(TextExcerpt, HugeTextsBecomeShortOnes) {
    const std::string one_line(5'000'000, 'a');
    const std::string many_lines = lines_of(1'000'000, "abcd");
    for (const std::string* text : {&one_line, &many_lines}) {
        const std::string shown = excerpt(*text, {20, 2000});
        EXPECT_LE(shown.size(), 2000u + kDots.size());
        EXPECT_TRUE(shown.ends_with(kDots));
        EXPECT_TRUE(text->starts_with(shown.substr(0, shown.size() - kDots.size())));
    }
    // Six allowed lines of a text made only of breaks keep the five breaks that separate six empty
    // lines.
    EXPECT_EQ(excerpt(std::string(20'000'000, '\n'), kDetailExcerpt), std::string(5, '\n') + kDots);
}

}  // namespace
}  // namespace brisko
