/*
 * Checks sha256_hex against known digests and digest_matches against trimmed, case-changed,
 * shortened and lengthened manifest digests.
 */
#include "update/digest.h"

#include <gtest/gtest.h>

#include <string>

namespace brisko {
namespace {

// SHA-256 of "abc", the standard's own test vector.
constexpr const char* kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(Digest, Sha256AsLowerCaseHex) {
    EXPECT_EQ(sha256_hex("abc"), kAbc);
    // The digest of empty input.
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The embedded zero byte counts as input, so a full 64-digit digest comes back.
    EXPECT_EQ(sha256_hex(std::string("a\0b", 3)).size(), 64u);
}

TEST(Digest, ComparisonTrimsAndIgnoresCase) {
    std::string upper = kAbc;
    // An all upper-case copy shows that case is ignored.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::string manifest;
        bool matches;
    };
    // Whitespace around the digest matches; empty, blank, one digit short, one extra, last digit
    // changed and half length do not.
    const Case cases[] = {
        {kAbc, true},
        {upper, true},
        {std::string(kAbc) + "\n", true},
        {" \t" + std::string(kAbc) + "\r\n", true},
        {"", false},
        {"   ", false},
        {std::string(kAbc).substr(0, 63), false},
        {std::string(kAbc) + "0", false},
        {std::string(kAbc).substr(0, 63) + "c", false},
        {std::string(kAbc).substr(0, 32), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(digest_matches(kAbc, c.manifest), c.matches) << '"' << c.manifest << '"';
    }
    // Two empty strings still fail, since an empty computed digest never matches.
    EXPECT_FALSE(digest_matches("", ""));
}

}  // namespace
}  // namespace brisko
