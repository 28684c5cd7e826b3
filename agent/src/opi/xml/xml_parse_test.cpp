#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "opi/xml/xml.h"

namespace brisko {
namespace {

// A tree written out in one line, so a whole expected tree fits in a table cell:
// name[attr=value,…]'text'(children…).
std::string outline(const XmlElement& element) {
    std::string text = element.name + "[";
    for (std::size_t i = 0; i < element.attributes.size(); ++i) {
        if (i > 0) text += ',';
        text += element.attributes[i].first + "=" + element.attributes[i].second;
    }
    text += "]'" + element.text + "'(";
    for (const auto& child : element.children) text += outline(child);
    return text + ")";
}

std::string repeat(std::string_view part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += part;
    return text;
}

struct ParseCase {
    std::string name;
    std::string message;
    std::string tree;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class XmlParse : public testing::TestWithParam<ParseCase> {};

TEST_P(XmlParse, BuildsTheTree) {
    const auto root = parse_xml(GetParam().message);
    ASSERT_TRUE(root) << root.error();
    EXPECT_EQ(outline(*root), GetParam().tree);
}

INSTANTIATE_TEST_SUITE_P(
    XmlMessages, XmlParse,
    testing::Values(
        ParseCase{"Latin1Declared", "<?xml version='1.0' encoding='ISO-8859-1'?><A x='caf\xe9'/>",
                  "A[x=caf\xc3\xa9]''()"},
        ParseCase{"Cp1252ReadAsLatin1", "<?xml version='1.0' encoding='cp1252'?><A x='\x80'/>",
                  "A[x=\xc2\x80]''()"},
        ParseCase{"DeclarationCapitalsCountForTheName",
                  "<?xml version='1.0' ENCODING=\"Latin-1\"?><A x='\xe9'/>", "A[x=\xc3\xa9]''()"},
        ParseCase{"AnyCharacterQuotesTheName",
                  "<?xml version='1.0' encoding=|latin1|?><A x='\xe9'/>", "A[x=\xc3\xa9]''()"},
        ParseCase{
            "EncodingBeyondTheHeadIsNotSeen",
            "<?xml version='1.0'" + std::string(200, ' ') + "encoding='latin1'?><A x='\xc3\xa9'/>",
            "A[x=\xc3\xa9]''()"},
        ParseCase{"CommentFirstMeansUtf8", "<!-- encoding='latin1' --><A x='\xc3\xa9'/>",
                  "A[x=\xc3\xa9]''()"},
        ParseCase{"BlanksAroundEqualsAreNotSeen",
                  "<?xml version='1.0' encoding = 'latin1'?><A x='\xc3\xa9'/>",
                  "A[x=\xc3\xa9]''()"},
        ParseCase{"EmptyNameMeansUtf8", "<?xml version='1.0' encoding=''?><A x='\xc3\xa9'/>",
                  "A[x=\xc3\xa9]''()"},
        // The byte-order mark keeps the declaration: its character set is ignored, not obeyed.
        ParseCase{"ByteOrderMarkThenDeclaration",
                  "\xef\xbb\xbf<?xml version='1.0' encoding='latin1'?><A x='\xc3\xa9'/>",
                  "A[x=\xc3\xa9]''()"},
        ParseCase{"LineBreaksBeforeTheDeclaration", "\r\n\n<?xml version='1.0'?>\n<A/>", "A[]''()"},
        ParseCase{"TextAroundAChild", "<A>x<B>y</B>z</A>", "A[]'xz'(B[]'y'())"},
        ParseCase{"WhiteSpaceBetweenChildren", "<A>\n  <B/>\n</A>", "A[]'\n  \n'(B[]''())"},
        ParseCase{"CdataIsText", "<A><![CDATA[1<2]]></A>", "A[]'1<2'()"},
        ParseCase{"CommentsAndPisGiveNothing", "<A>a<!--c-->b<?pi x?>c</A>", "A[]'abc'()"},
        ParseCase{"PrefixesAndDeclarationsDropped", "<p:A xmlns:p='urn:x' p:k='v'/>", "A[k=v]''()"},
        ParseCase{"DefaultNamespaceDropped", "<A xmlns='urn:x' k='v'><B/></A>",
                  "A[k=v]''(B[]''())"},
        ParseCase{"ReferencesResolved",
                  "<!DOCTYPE A [<!ENTITY e 'ent'>]><A x='&e;&amp;&#65;'>&e;&#65;&lt;</A>",
                  "A[x=ent&A]'entA<'()"},
        ParseCase{"EntityHoldingElements", "<!DOCTYPE A [<!ENTITY e '<B/>t'>]><A>&e;&e;</A>",
                  "A[]'tt'(B[]''()B[]''())"},
        ParseCase{"AttributeValuesNormalised", "<A x='a\tb\nc' y='&#10;'/>", "A[x=a b c,y=\n]''()"},
        ParseCase{"DeepestNestingAccepted", repeat("<a>", 257) + repeat("</a>", 257),
                  repeat("a[]''(", 257) + repeat(")", 257)}),
    [](const auto& info) { return info.param.name; });

struct FailCase {
    std::string name;
    std::string message;
    std::string error;  // empty: the XML reader's own message, whatever its words
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.name;
}

class XmlParseFailure : public testing::TestWithParam<FailCase> {};

TEST_P(XmlParseFailure, GivesTheErrorText) {
    const auto root = parse_xml(GetParam().message);
    ASSERT_FALSE(root) << outline(*root);
    if (GetParam().error.empty()) {
        EXPECT_FALSE(root.error().empty());
        EXPECT_NE(root.error(), "ongeldige UTF-8");
        EXPECT_FALSE(root.error().starts_with("onbekende tekenset"));
    } else {
        EXPECT_EQ(root.error(), GetParam().error);
    }
}

std::string billion_laughs() {
    std::string dtd = "<!ENTITY l0 'lol'>";
    for (int i = 1; i <= 9; ++i) {
        dtd += "<!ENTITY l" + std::to_string(i) + " '" +
               repeat("&l" + std::to_string(i - 1) + ";", 10) + "'>";
    }
    return "<?xml version='1.0'?><!DOCTYPE A [" + dtd + "]><A>&l9;</A>";
}

// Nesting that libxml2 counts per entity, so only the conversion's own bound sees its depth.
std::string deep_through_an_entity() {
    return "<!DOCTYPE r [<!ENTITY e '" + repeat("<a>", 200) + repeat("</a>", 200) + "'>]><r>" +
           repeat("<b>", 200) + "&e;" + repeat("</b>", 200) + "</r>";
}

INSTANTIATE_TEST_SUITE_P(
    XmlMessages, XmlParseFailure,
    testing::Values(
        FailCase{"Utf8DeclaredButLatin1Sent",
                 "<?xml version='1.0' encoding='UTF-8'?><A x='caf\xe9'/>", "ongeldige UTF-8"},
        FailCase{"NoDeclarationInvalidUtf8", "<A x='caf\xe9'/>", "ongeldige UTF-8"},
        FailCase{"Utf16Declared", "<?xml version='1.0' encoding='UTF-16'?><A x='caf\xe9'/>",
                 "onbekende tekenset utf-16"},
        FailCase{"UnclosedQuoteRunsToTheEnd", "<?xml version='1.0' encoding='Latin1?><A/>",
                 "onbekende tekenset latin1?><a/>"},
        FailCase{"Empty", "", ""}, FailCase{"OnlyWhiteSpace", " \n\t ", ""},
        FailCase{"UnclosedRoot", "<A><B/>", ""}, FailCase{"TwoRoots", "<A/><B/>", ""},
        FailCase{"UndeclaredPrefix", "<p:A/>", ""}, FailCase{"UndeclaredEntity", "<A>&e;</A>", ""},
        FailCase{"EntityLoop", billion_laughs(), ""},
        FailCase{"TooDeep", repeat("<a>", 100'000) + repeat("</a>", 100'000), ""},
        FailCase{"TooDeepThroughAnEntity", deep_through_an_entity(),
                 "XML te diep genest (meer dan 256 niveaus onder de wortel)"},
        FailCase{"ExternalEntity",
                 "<!DOCTYPE A [<!ENTITY x SYSTEM 'file:///etc/hostname'>]><A>&x;</A>",
                 "externe entiteit geweigerd: file:///etc/hostname"}),
    [](const auto& info) { return info.param.name; });

// The entity text a message expands to is counted at every reference, inside attribute values
// and inside other entities alike; up to the bound the message parses.
struct ExpansionCase {
    std::string name;
    std::string message;
    std::size_t expanded;  // the entity text the tree holds when the message parses
};

std::string entity_declaration(std::string_view name, std::string_view text) {
    return "<!ENTITY " + std::string(name) + " '" + std::string(text) + "'>";
}

// A message whose root holds `count` copies of `element`, after the given declarations.
std::string with_dtd(std::string_view declarations, std::string_view element, std::size_t count) {
    std::string message = "<!DOCTYPE A [" + std::string(declarations) + "]><A>";
    for (std::size_t i = 0; i < count; ++i) message += element;
    return message + "</A>";
}

std::size_t expanded_text(const XmlElement& element) {
    std::size_t total = element.text.size();
    for (const auto& [name, value] : element.attributes) total += value.size();
    for (const auto& child : element.children) total += expanded_text(child);
    return total;
}

// A document type whose parameter entity d declares the 10 KB parameter entity big and then
// `count` entities, each of them a copy of big: `general` ones, or parameter entities. A reference
// to a parameter entity inside a value counts only where the declaration comes from another
// parameter entity, as here; libxml2 lets values grow up to ten times the text read so far. Each
// copy weighs `kDeclarationBytes` in d's text ("<!ENTITY % c0001 '%big;'>",
// "<!ENTITY ggg0001 '%big;'>").
constexpr std::size_t kDeclarationBytes = 25;
std::string copies_of_a_parameter_entity(std::size_t count, bool general) {
    std::string values = "<!ENTITY &#37; big '" + std::string(10'000, 'x') + "'>";
    for (std::size_t i = 0; i < count; ++i) {
        const std::string number = std::to_string(10'000 + i).substr(1);
        values += general ? "<!ENTITY ggg" + number + " '&#37;big;'>"
                          : "<!ENTITY &#37; c" + number + " '&#37;big;'>";
    }
    return "<!ENTITY % d \"" + values + "\">%d;";
}

// The shapes, each with as many references as `budget` bytes of entity text pay for.
std::vector<ExpansionCase> expansion_cases(std::size_t budget) {
    const std::string e10k = entity_declaration("e", std::string(10'000, 'x'));
    const std::string e1k = entity_declaration("k", std::string(1'000, 'y'));
    const std::string nested = e1k + entity_declaration("n", repeat("&k;", 10));
    const std::size_t refs = budget / 10'000;  // references to the 10 KB entity
    // Each reference to n costs its own text and the ten k inside it; libxml2 expands n once
    // more on its first use, to check it.
    const std::size_t nested_refs = (budget - 10'000) / 10'030;
    // d's own text costs big's declaration besides the copies.
    const std::size_t values = (budget - 10'100) / (10'000 + kDeclarationBytes);
    return {
        {"Attributes", with_dtd(e10k, "<B x='&e;'/>", refs), refs * 10'000},
        {"OneAttribute", with_dtd(e10k, "<B x='" + repeat("&e;", int(refs)) + "'/>", 1),
         refs * 10'000},
        {"Text", with_dtd(e10k, "<B>&e;</B>", refs), refs * 10'000},
        {"Nested", with_dtd(nested, "<B x='&n;'/>", nested_refs), nested_refs * 10'000},
        // Each value costs the copy of big and its declaration's share of d.
        {"ParameterEntityValues", with_dtd(copies_of_a_parameter_entity(values, false), "<B/>", 1),
         0},
        {"GeneralEntityValues", with_dtd(copies_of_a_parameter_entity(values, true), "<B/>", 1), 0},
    };
}

// Attributes that only the document type gives stay out of the tree.
TEST(XmlEntityBound, SmallEntityUseParses) {
    const auto root = parse_xml(with_dtd(
        entity_declaration("e", "ent") + "<!ATTLIST B d CDATA '&e;'>", "<B x='&e;'>&e;</B>", 3));
    ASSERT_TRUE(root) << root.error();
    EXPECT_EQ(outline(*root), "A[]''(B[x=ent]'ent'()B[x=ent]'ent'()B[x=ent]'ent'())");
}

TEST(XmlEntityBound, ExpansionUpToTheBoundParsesAndBeyondItFails) {
    const std::string error = "entiteiten geven samen meer dan 1048576 bytes tekst";
    ASSERT_EQ(kMaxEntityText, 1'048'576u);
    for (const auto& c : expansion_cases(kMaxEntityText)) {
        const auto root = parse_xml(c.message);
        ASSERT_TRUE(root) << c.name << ": " << root.error();
        EXPECT_EQ(expanded_text(*root), c.expanded) << c.name;
    }
    // The same shapes with a tenth more of the same references.
    for (const auto& c : expansion_cases(kMaxEntityText * 11 / 10)) {
        const auto root = parse_xml(c.message);
        ASSERT_FALSE(root) << c.name;
        EXPECT_EQ(root.error(), error) << c.name;
    }
}

TEST(XmlParseErrorPosition, CountsFromTheMessageAsSentNotFromWhatTheReaderSaw) {
    const auto same_line = parse_xml("<?xml version='1.0'?><A></B>");
    const auto later_line = parse_xml("\n\n<?xml version='1.0'?>\n<A>\n</B>");
    ASSERT_FALSE(same_line);
    ASSERT_FALSE(later_line);
    EXPECT_TRUE(same_line.error().ends_with("(line 1, column 29)")) << same_line.error();
    EXPECT_TRUE(later_line.error().ends_with("(line 5, column 5)")) << later_line.error();
}

TEST(XmlParseThreads, KeepEachParsesErrorsToItself) {
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &wrong] {
            const std::string own = "t" + std::to_string(t);
            for (int i = 0; i < 200; ++i) {
                const auto good = parse_xml("<" + own + " i='" + std::to_string(i) + "'/>");
                const auto bad = parse_xml("<" + own + "></x>");
                if (!good || good->name != own || bad ||
                    bad.error().find("mismatch: " + own + " ") == std::string::npos) {
                    ++wrong[t];
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace brisko
