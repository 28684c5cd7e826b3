#include "opi/framing/length_error.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

struct QuoteCase {
    std::string bytes;
    std::string quoted;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const QuoteCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.bytes);
}

class FrameReceivedBytesQuote : public testing::TestWithParam<QuoteCase> {};

TEST_P(FrameReceivedBytesQuote, EscapesWhatWouldNotShowAsItself) {
    EXPECT_EQ(quoted_received_bytes(GetParam().bytes), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    FrameCharacters, FrameReceivedBytesQuote,
    testing::Values(
        QuoteCase{"", R"("")"}, QuoteCase{"<A x='1'>", R"("<A x='1'>")"},  // apostrophe as itself
        QuoteCase{"\"\\", R"("\"\\")"}, QuoteCase{std::string("\0\t\n\r", 4), R"("\0\t\n\r")"},
        QuoteCase{"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},  // other controls, no leading zeros
        QuoteCase{"\xc2\x85", R"("\u{85}")"},                 // C1 control
        QuoteCase{"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},  // printable as is
        QuoteCase{"e\xcc\x81", R"("e\u{301}")"},                   // combining acute accent (Mn)
        QuoteCase{"\xe0\xa4\x83", R"("\u{903}")"},                 // spacing combining mark (Mc)
        QuoteCase{"\xe2\x83\x9d", R"("\u{20dd}")"},                // enclosing mark (Me)
        QuoteCase{"\xc2\xa0\xe2\x80\x8b", R"("\u{a0}\u{200b}")"},  // no-break space, ZWSP
        QuoteCase{"\xe2\x80\xa8\xe2\x80\xa9", R"("\u{2028}\u{2029}")"},
        QuoteCase{"\xee\x80\x80", R"("\u{e000}")"},                       // private use
        QuoteCase{"\xcd\xb8", R"("\u{378}")"},                            // unassigned
        QuoteCase{"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},            // emoji as itself
        QuoteCase{"a\xffz\xe2\x82", "\"a\xef\xbf\xbdz\xef\xbf\xbd\""}));  // invalid UTF-8

TEST(FrameLengthErrorText, NamesLengthHeaderAndTail) {
    EXPECT_EQ(length_error_text(0, header_hex(std::string(4, '\0')), ""),
              "ongeldige berichtlengte 0 (kop 00 00 00 00, daarna \"\")");
    EXPECT_EQ(length_error_text(1'048'577, header_hex(std::string("\x00\x10\x00\x01", 4)), "x"),
              "ongeldige berichtlengte 1048577 (kop 00 10 00 01, daarna \"x\")");
    EXPECT_EQ(header_hex("\xab\x0c"), "ab 0c");
}

}  // namespace
}  // namespace brisko
