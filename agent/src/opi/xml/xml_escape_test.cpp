#include <gtest/gtest.h>

#include "opi/xml/xml.h"

namespace brisko {
namespace {

struct EscapeCase {
    std::string text;
    std::string escaped;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.text);
}

class XmlEscape : public testing::TestWithParam<EscapeCase> {};

TEST_P(XmlEscape, WritesEachCharacterByTheTable) {
    EXPECT_EQ(xml_escape(GetParam().text), GetParam().escaped);
}

INSTANTIATE_TEST_SUITE_P(
    XmlCharacters, XmlEscape,
    testing::Values(
        EscapeCase{"", ""}, EscapeCase{"\"'&<>", "&#34;&#39;&amp;&lt;&gt;"},
        EscapeCase{"a\tb\nc\rd", "a&#x9;b&#xA;c&#xD;d"},
        EscapeCase{std::string("\x00\x01\x1f x", 5), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd x"},
        EscapeCase{"\xef\xbf\xbe\xef\xbf\xbf", "\xef\xbf\xbd\xef\xbf\xbd"},  // U+FFFE, U+FFFF
        EscapeCase{"\x7f\xc2\x85\xee\x80\x80", "\x7f\xc2\x85\xee\x80\x80"},  // allowed by XML
        EscapeCase{"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
                   "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        EscapeCase{"a\xff\xe2\x82z", "a\xef\xbf\xbd\xef\xbf\xbdz"}));  // invalid UTF-8

// What leaves escaped reads back as it went in, in an attribute and in character data alike.
TEST(XmlEscapeRoundTrip, ReadsBackThroughTheParser) {
    const std::string value = "a \"b\" 'c' & <d> \t\n\r\xc3\xa9 ]]> end";
    const auto root = parse_xml("<A v=\"" + xml_escape(value) + "\" w='" + xml_escape(value) +
                                "'>" + xml_escape(value) + "</A>");
    ASSERT_TRUE(root) << root.error();
    EXPECT_EQ(xml_attr(*root, "v"), value);
    EXPECT_EQ(xml_attr(*root, "w"), value);
    EXPECT_EQ(root->text, value);
}

}  // namespace
}  // namespace brisko
