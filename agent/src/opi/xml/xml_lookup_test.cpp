/*
 * Tests the lookup helpers on parsed trees and on a tree built by hand: a pre-order search that
 * skips the starting element, every match in walk order, a chain 100,000 levels deep, and
 * attribute lookup that tells a missing attribute from an empty one.
 */
#include <gtest/gtest.h>

#include "opi/xml/xml.h"

namespace brisko {
namespace {

XmlElement parsed(std::string_view message) {
    auto root = parse_xml(message);
    EXPECT_TRUE(root) << root.error();
    // A failed parse is reported by EXPECT_TRUE but still yields an empty element, so the test
    // goes on to its own checks instead of dereferencing a missing value.
    return root ? std::move(*root) : XmlElement{};
}

// Marks each element with an attribute n, so a test can tell equal names apart.
constexpr std::string_view kTree =
    "<A n='a'><B n='b1'><C n='c1'><C n='c2'/></C></B><C n='c3'/><B n='b2'/></A>";

TEST(XmlLookup, FindDescendantWalksDepthFirstPreOrderAndSkipsTheElementItself) {
    const XmlElement root = parsed(kTree);

    EXPECT_EQ(find_descendant(root, "A"), nullptr);
    ASSERT_NE(find_descendant(root, "C"), nullptr);
    // c1 wins over c2 and c3 because pre-order reaches B, then the outer C inside it, first.
    EXPECT_EQ(xml_attr(*find_descendant(root, "C"), "n"), "c1");
    EXPECT_EQ(xml_attr(*find_descendant(root, "B"), "n"), "b1");
    EXPECT_EQ(find_descendant(root, "c"), nullptr);  // names match exactly
}

TEST(XmlLookup, FindDescendantsListsEveryMatchInTheSameOrder) {
    const XmlElement root = parsed(kTree);

    std::vector<std::string> order;
    for (const XmlElement* c : find_descendants(root, "C")) order.push_back(xml_attr(*c, "n"));

    EXPECT_EQ(order, (std::vector<std::string>{"c1", "c2", "c3"}));
    EXPECT_TRUE(find_descendants(root, "A").empty());
    const XmlElement& first_c = *find_descendant(root, "C");
    // Searching from c1 finds only c2: the start element is excluded and c3 lies outside it.
    ASSERT_EQ(find_descendants(first_c, "C").size(), 1u);
    EXPECT_EQ(xml_attr(*find_descendants(first_c, "C")[0], "n"), "c2");
}

TEST(XmlLookup, FindsInATreeDeeperThanAnyParsedOne) {
    XmlElement root{"R", {}, {}, ""};
    XmlElement* at = &root;
    // Each element gets exactly one child, so the vector holding `at` never grows again and the
    // pointer stays valid.
    for (int i = 0; i < 100'000; ++i) {
        at->children.push_back(XmlElement{"L", {}, {}, ""});
        at = &at->children.back();
    }
    at->children.push_back(XmlElement{"End", {}, {}, "found"});

    const XmlElement* end = find_descendant(root, "End");

    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->text, "found");
    EXPECT_EQ(find_descendants(root, "L").size(), 100'000u);
    // Release level by level: the tree's own destructor would recurse as deep as the tree.
    while (!root.children.empty()) {
        // The child is destroyed holding no children, because they have already been moved into
        // root.
        XmlElement child = std::move(root.children.back());
        root.children = std::move(child.children);
    }
}

TEST(XmlLookup, AttrGivesTheFirstExactMatchOrNothing) {
    const XmlElement root =
        parsed("<A xmlns:p='urn:1' xmlns:q='urn:2' p:k='first' q:k='second' e=''/>");

    // The prefixes are dropped, so both attributes are named k and the first in document order
    // wins.
    EXPECT_EQ(xml_attr(root, "k"), "first");
    EXPECT_EQ(xml_attr(root, "e"), "");
    EXPECT_EQ(xml_attr(root, "missing"), "");
    EXPECT_EQ(xml_attr(root, "K"), "");
    EXPECT_EQ(xml_attr(root, "xmlns"), "");
    EXPECT_EQ(root.attributes.size(), 3u);

    // Only find_attribute tells an empty attribute from a missing one.
    ASSERT_NE(find_attribute(root, "k"), nullptr);
    EXPECT_EQ(*find_attribute(root, "k"), "first");
    ASSERT_NE(find_attribute(root, "e"), nullptr);
    EXPECT_EQ(*find_attribute(root, "e"), "");
    EXPECT_EQ(find_attribute(root, "missing"), nullptr);
}

}  // namespace
}  // namespace brisko
