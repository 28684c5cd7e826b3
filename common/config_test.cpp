/*
 * Tests the config record: which texts parse and which do not, the exact written file, the error
 * when the folder cannot be made, a missing file, and till_base_url's trimming.
 */
#include "common/config.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/file_io.h"
#include "tests/support/temp_data_dir.h"

namespace brisko {
namespace {

TEST(Config, AcceptedShapes) {
    // A short array fills the remaining fields with empty strings. Extra keys are ignored whatever
    // their value, and whitespace around the value is allowed.
    const std::pair<const char*, Config> cases[] = {
        {R"({"store_id":"1","token":"t","kassa_url":"k","api_url":"a"})", {"1", "t", "k", "a"}},
        {R"( {"api_url":"a","token":"t","extra":{"x":[1,null]},"n":5} )", {"", "t", "", "a"}},
        {R"({"token":"x"})", {"", "x", "", ""}},
        {"[\"s\",\"t\"]\r\n\t", {"s", "t", "", ""}},
        {R"(["s","t","k","a"])", {"s", "t", "k", "a"}},
        {R"({"token":"  tok  "})", {"", "  tok  ", "", ""}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_config(text), expected) << text;
    }
}

TEST(Config, RejectedShapes) {
    // The blank-token and no-token cases get through read_string_record, whose missing keys come
    // back empty. They fail only at parse_config's trimmed-token check.
    const char* cases[] = {
        R"({"token":"t","token":"u"})",      // the same key twice
        R"({"store_id":17,"token":"t"})",    // not a string
        R"({"store_id":null,"token":"t"})",  // null is not a string
        R"({"store_id":{},"token":"t"})",    // nor an object
        R"(["s","t","k","a","e"])",          // a fifth element
        R"(["s",1])",                        // a non-string element
        R"({"token":"t"} x)",                // something after the value
        "\xEF\xBB\xBF{\"token\":\"t\"}",     // a byte-order mark
        R"({"token":"   "})",                // blank token
        "{\"token\":\"\xE2\x80\x83\"}",      // Unicode blank token (em space)
        R"({"store_id":"1"})",               // no token
        R"("t")",                            // a bare string
        R"({"Token":"t"})",                  // keys are case-sensitive
        "{\"token\":\"\xC3\"}",              // invalid UTF-8
        "",
    };
    for (const char* text : cases) {
        EXPECT_EQ(parse_config(text), std::nullopt) << text;
    }
}

TEST(Config, WrittenForm) {
    testing::TempDataDir dir;
    ::setenv("BRISKO_DATA_DIR", (dir.path() / "nieuw").c_str(), 1);
    const Config config{"17", "to\"k", "https://kassa.example", "https://api.example"};
    ASSERT_EQ(save_config(config), std::nullopt);
    const auto path = dir.path() / "nieuw/config.json";
    // The quote inside the token comes out escaped. There is one key per line and no trailing
    // newline.
    EXPECT_EQ(
        read_file(path),
        "{\n  \"store_id\": \"17\",\n  \"token\": \"to\\\"k\",\n"
        "  \"kassa_url\": \"https://kassa.example\",\n  \"api_url\": \"https://api.example\"\n}");
    EXPECT_EQ(load_config(), config);

    // A second write replaces the file whole and leaves no temporary file behind.
    ASSERT_EQ(save_config({"18", "t", "", ""}), std::nullopt);
    EXPECT_EQ(load_config()->store_id, "18");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "nieuw"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(Config, SaveReportsAnUncreatableFolder) {
    testing::TempDataDir dir;
    // A plain file where a parent folder should be makes the folder's creation fail, so the
    // operator's Dutch message with the path comes back.
    std::ofstream(dir.path() / "file") << "x";
    ::setenv("BRISKO_DATA_DIR", (dir.path() / "file/sub").c_str(), 1);
    const auto error = save_config({"1", "t", "", ""});
    ASSERT_TRUE(error);
    EXPECT_TRUE(
        error->starts_with("kon map " + (dir.path() / "file/sub").string() + " niet aanmaken: "))
        << *error;
}

TEST(Config, MissingFileIsUnpaired) {
    testing::TempDataDir dir;
    // No file in the data folder reads as unpaired, not as an error.
    EXPECT_EQ(load_config(), std::nullopt);
}

TEST(Config, TillBaseUrl) {
    EXPECT_EQ(till_base_url("  https://k.example//  "), "https://k.example");
    // Blank input falls back to the build-time URL, which is itself non-empty and ends without a
    // slash.
    EXPECT_EQ(till_base_url(""), till_base_url("   "));
    EXPECT_FALSE(till_base_url("").ends_with('/'));
    EXPECT_FALSE(till_base_url("").empty());
    // The input is not blank after trimming, so there is no fallback: stripping every slash leaves
    // an empty string.
    EXPECT_EQ(till_base_url("///"), "");
    EXPECT_EQ(till_base_url("https://k.example/pad/"), "https://k.example/pad");
}

}  // namespace
}  // namespace brisko
