#include "update/version.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

struct VersionCase {
    const char* text;
    Version expected;
};

TEST(ParseVersion, ReadsEachPieceLeniently) {
    const VersionCase cases[] = {
        {"2.0.16", {2, 0, 16}},
        {"v2.0.16", {2, 0, 16}},
        {"vv2.1", {2, 1, 0}},        // every leading v goes; a missing piece reads 0
        {"V3.0.0", {0, 0, 0}},       // only a lower-case v is dropped
        {"2.0.16.1", {2, 0, 16}},    // pieces after the third are ignored
        {"2.0.17-beta", {2, 0, 0}},  // a piece with any other character reads 0
        {"10.0.0", {10, 0, 0}},
        {" \t2.1.3\n", {2, 1, 3}},
        {"\u00A0\u20032.1.3\u3000", {2, 1, 3}},  // Unicode white space at both ends
        {"+1.+2.+3", {1, 2, 3}},
        {"+.1.2", {0, 1, 2}},  // a lone plus sign
        {"1.-2.3", {1, 0, 3}},
        {"1. 2.3", {1, 0, 3}},                             // a blank inside a piece
        {"1..3", {1, 0, 3}},                               // an empty piece
        {"4294967295.4294967296.1", {4294967295u, 0, 1}},  // above 32 bits reads 0
        {"00012.007.0", {12, 7, 0}},
        {"", {0, 0, 0}},
        {"v", {0, 0, 0}},
        {"2", {2, 0, 0}},
        {"2.", {2, 0, 0}},
        {"\xD9\xA1.\xD9\xA2", {0, 0, 0}},  // Arabic-Indic digits are not digits here
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_version(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(ParseVersion, NewerIsATupleComparisonOfNumbers) {
    struct Offer {
        const char* offered;
        bool newer;
    };
    const Offer offers[] = {
        {"v2.0.16", false}, {"2.0.16.1", false}, {"2.1", true},    {"2.0.17-beta", false},
        {"V3.0.0", false},  {"10.0.0", true},    {"2.0.17", true}, {"2.0.15", false},
        {"1.99.99", false}, {"3", true},
    };
    for (const auto& offer : offers) {
        EXPECT_EQ(is_newer(offer.offered, "2.0.16"), offer.newer) << offer.offered;
    }
    EXPECT_EQ(kRunningVersion, "2.0.16");
}

}  // namespace
}  // namespace brisko
