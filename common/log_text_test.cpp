#include "common/log_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace brisko {
namespace {

TEST(LogText, EscapesEveryControlCharacter) {
    const std::pair<std::string, std::string> cases[] = {
        {"Epson TM-T20", "Epson TM-T20"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {std::string("x\0y", 3), "x\\0y"},
        {"\x1b[2J\x7f", "\\u{1b}[2J\\u{7f}"},
        {"\xC2\x80|\xC2\x85|\xC2\x9F", "\\u{80}|\\u{85}|\\u{9f}"},  // C1, NEL among them
        {"\xC2\xA0\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\xC2\xA0\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},  // malformed byte: U+FFFD
        {"\\n stays", "\\n stays"},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(escape_controls(text), escaped) << text;
        EXPECT_EQ(log_value(text), escaped) << text;
    }
}

TEST(LogText, CutsLongValuesByCharacters) {
    EXPECT_EQ(log_value(std::string(200, 'a')), std::string(200, 'a'));
    EXPECT_EQ(log_value(std::string(201, 'a')), std::string(200, 'a') + "\xE2\x80\xA6");
    // Counted in characters, not bytes: 200 euro signs stay whole.
    std::string euros;
    for (int i = 0; i < 201; ++i) euros += "\xE2\x82\xAC";
    EXPECT_EQ(log_value(euros), euros.substr(0, 600) + "\xE2\x80\xA6");
    EXPECT_EQ(log_value("abc\ndef", 3), "abc\xE2\x80\xA6");
    // A value of megabytes of line feeds becomes one short line.
    const std::string huge = log_value(std::string(1 << 20, '\n'));
    EXPECT_EQ(huge.find('\n'), std::string::npos);
    EXPECT_EQ(huge, [] {
        std::string s;
        for (int i = 0; i < 200; ++i) s += "\\n";
        return s + "\xE2\x80\xA6";
    }());
    // escape_controls keeps the whole text.
    EXPECT_EQ(escape_controls(std::string(5000, 'x')).size(), 5000u);
}

}  // namespace
}  // namespace brisko
