#include "opi/framing/bare_xml_scan.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

struct ScanCase {
    std::string name;
    std::string stream;
    std::string message;  // empty: the stream holds no complete message
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameBareXmlScan : public testing::TestWithParam<ScanCase> {};

// Feeds the stream until the scan calls the message complete; what it took must be the message.
TEST_P(FrameBareXmlScan, CompletesAtTheEndOfTheRootElement) {
    BareXmlScan scan;
    bool complete = false;
    for (const char byte : GetParam().stream) {
        if ((complete = scan.feed(byte))) break;
    }
    if (GetParam().message.empty()) {
        EXPECT_FALSE(complete) << scan.message();
    } else {
        EXPECT_TRUE(complete);
        EXPECT_EQ(scan.message(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    FrameStreams, FrameBareXmlScan,
    testing::Values(
        ScanCase{"EmptyRoot", "<A/><B/>", "<A/>"},
        ScanCase{"NestedRoot", "<A><B/></A><C/>", "<A><B/></A>"},
        ScanCase{"QuotesCommentAndCdata",
                 "<?xml version='1.0'?><A x='a>b'><!-- > --><![CDATA[</A>]]><B/></A>tail",
                 "<?xml version='1.0'?><A x='a>b'><!-- > --><![CDATA[</A>]]><B/></A>"},
        ScanCase{"DoubleQuotesHideApostrophesAndSlashes", "<A x=\"it's/\"><B y='\"/>'/></A>",
                 "<A x=\"it's/\"><B y='\"/>'/></A>"},
        ScanCase{"ShortestCommentEndsAtOnce", "<!--><A/>", "<!--><A/>"},
        ScanCase{"ShortestPiEndsAtOnce", "<?><A/>", "<?><A/>"},
        ScanCase{"ShortestDeclarationEndsAtOnce", "<!><A/>", "<!><A/>"},
        ScanCase{"DoctypeBeforeTheRoot", "<!DOCTYPE A [<!ENTITY e 'x'>]><A>&e;</A>",
                 "<!DOCTYPE A [<!ENTITY e 'x'>]><A>&e;</A>"},
        ScanCase{"PiWithAngleBracketInside", "<?pi a>b ?><A/>", "<?pi a>b ?><A/>"},
        ScanCase{"TextBeforeTheRootStays", "x<A>y</A>", "x<A>y</A>"},
        // The byte right after "<" opens no quote: this tag ends at its first ">".
        ScanCase{"QuoteRightAfterOpenIsNotTracked", "<'>x</A>", "<'>x</A>"},
        ScanCase{"SlashInsideQuotesIsNoEmptyElement", "<A x='/'>", ""},
        ScanCase{"StrayEndTagTakesDepthBelowZero", "</B><A/><A></A>", ""},
        ScanCase{"StrayEndTagThenDeeperRoot", "</B><A><C></C></A>", "</B><A><C></C>"},
        ScanCase{"UnclosedRoot", "<A><B>", ""}, ScanCase{"UnclosedQuote", "<A x='></A>", ""},
        ScanCase{"UnclosedCdata", "<A><![CDATA[</A>", ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brisko
