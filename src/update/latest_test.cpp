/*
 * Checks read_latest on accepted manifests of both shapes, on broken record rules with their exact
 * text and place, and on syntax faults whose library text must still name a line and column.
 */
#include "update/latest.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

const std::string kDigest(64, 'a');

TEST(ReadLatest, ObjectAndArrayShapes) {
    struct Case {
        std::string json;
        Latest expected;
    };
    const Case cases[] = {
        {R"({"version":"2.1.0","url":"https://u/x.exe","sha256":"ab"})",
         {"2.1.0", "https://u/x.exe", "ab", std::nullopt}},
        {R"({"notes":"Sneller","sha256":"ab","url":"u","version":"2"})",
         {"2", "u", "ab", "Sneller"}},
        {R"({"version":"2","url":"u","sha256":"ab","notes":null})", {"2", "u", "ab", std::nullopt}},
        {R"({"version":"2","url":"u","sha256":"ab","notes":""})", {"2", "u", "ab", ""}},
        // Other keys are ignored whatever they hold, even when nested or repeated.
        {R"({"version":"2","extra":{"version":1,"x":[1,2]},"url":"u","sha256":"ab","extra":5})",
         {"2", "u", "ab", std::nullopt}},
        {"\n  [\"2\", \"u\", \"ab\", null]  \r\n", {"2", "u", "ab", std::nullopt}},
        {R"(["2","u","ab","n\u00e9"])", {"2", "u", "ab", "n\xC3\xA9"}},
    };
    for (const auto& c : cases) {
        const auto latest = read_latest(c.json);
        // The error text is printed together with the case that was rejected.
        ASSERT_TRUE(latest) << c.json << ": " << latest.error();
        EXPECT_EQ(*latest, c.expected) << c.json;
    }
}

TEST(ReadLatest, RefusesWithADescriptionAndItsPlace) {
    struct Case {
        std::string json;
        std::string error;
    };
    const Case cases[] = {
        {R"({"version":"2","url":"u"})", "missing field `sha256` at line 1 column 25"},
        {"{\"version\":\"2\",\n\"version\":\"3\",\"url\":\"u\",\"sha256\":\"ab\"}",
         "duplicate field `version` at line 2 column 9"},
        {R"({"version":2,"url":"u","sha256":"ab"})",
         "invalid type: integer, expected a string at line 1 column 13"},
        {R"({"version":"2","url":"u","sha256":"ab","notes":7})",
         "invalid type: integer, expected a string or null at line 1 column 49"},
        {R"({"version":"2","url":null,"sha256":"ab"})",
         "invalid type: null, expected a string at line 1 column 25"},
        {R"({"version":["2"],"url":"u","sha256":"ab"})",
         "invalid type: sequence, expected a string at line 1 column 12"},
        {R"(["2","u","ab"])",
         "invalid length 3, expected struct Latest with 4 elements at line 1 column 14"},
        {R"(["2","u","ab",null,"x"])",
         "invalid length 5, expected struct Latest with 4 elements at line 1 column 22"},
        {R"("2.1.0")", "invalid type: string, expected struct Latest at line 1 column 7"},
    };
    for (const auto& c : cases) {
        const auto latest = read_latest(c.json);
        ASSERT_FALSE(latest) << c.json;
        EXPECT_EQ(latest.error(), c.error) << c.json;
    }
}

TEST(ReadLatest, SyntaxFaultsAndTrailingTextNameLineAndColumn) {
    const std::string whole = R"({"version":"2","url":"u","sha256":"ab"})";
    // Trailing text, a second value, empty input, an unfinished object, a leading byte-order mark
    // and a byte that is not valid UTF-8 inside a string are each refused; only the presence of
    // the place is checked, as most of these texts come from the library.
    for (const std::string& json :
         {whole + " x", whole + "{}", std::string(""), std::string("{\"version\":\"2\""),
          "\xEF\xBB\xBF" + whole,
          std::string("{\"version\":\"2\xff\",\"url\":\"u\",\"sha256\":\"ab\"}")}) {
        const auto latest = read_latest(json);
        ASSERT_FALSE(latest) << json;
        EXPECT_NE(latest.error().find("line 1"), std::string::npos) << latest.error();
        EXPECT_NE(latest.error().find("column"), std::string::npos) << latest.error();
    }
    // Trailing white space of all four JSON kinds is allowed.
    EXPECT_TRUE(read_latest(whole + " \n\t\r"));
}

}  // namespace
}  // namespace brisko
