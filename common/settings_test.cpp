/*
 * Checks the settings file. It covers the defaults when there is no data folder, and the range and
 * type checks of the zoom factor and the print mode on parsed text. It also checks that
 * set_setting keeps other keys, replaces broken files and creates the data folder. The tests that
 * touch the file work inside a TempDataDir.
 */
#include "common/settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/file_io.h"
#include "tests/support/temp_data_dir.h"

namespace brisko {
namespace {

// Writes the bytes as given, in binary mode, so that the byte-order mark and the invalid byte
// reach the reader unchanged.
void write(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(Settings, DefaultsWhenTheFolderDoesNotExist) {
    testing::TempDataDir dir;
    ::setenv("BRISKO_DATA_DIR", (dir.path() / "a/b").c_str(), 1);
    EXPECT_EQ(load_settings(), nlohmann::json::object());
    EXPECT_EQ(print_mode(), "auto");
    EXPECT_EQ(zoom_factor(), 0.9);
}

TEST(Settings, ZoomFactorTakesOnlyNumbersInRange) {
    // 0.49 and 2 lie outside 0.5 to 1.5, a quoted number is a string, and an array or unparsable
    // text reads as the empty object; all of these give 0.9.
    const std::pair<const char*, double> cases[] = {
        {R"({"zoom": 2})", 0.9},    {R"({"zoom": 1})", 1.0},    {R"({"zoom": 0.5})", 0.5},
        {R"({"zoom": 1.5})", 1.5},  {R"({"zoom": 0.49})", 0.9}, {R"({"zoom": "1.1"})", 0.9},
        {R"({"zoom": null})", 0.9}, {R"([1.1])", 0.9},          {"not json", 0.9},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(zoom_factor_of(parse_settings(text)), expected) << text;
    }
}

TEST(Settings, PrintModeIsExact) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"printen":"stil"})", "stil"}, {R"({"printen":"venster"})", "venster"},
        {R"({"printen":"Stil"})", "auto"}, {R"({"printen":"auto"})", "auto"},
        {R"({"printen":1})", "auto"},      {"{}", "auto"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(print_mode_of(parse_settings(text)), expected) << text;
    }
}

TEST(Settings, SetSettingKeepsOtherKeysInByteOrder) {
    testing::TempDataDir dir;
    // The dump keeps the sorted key order, so "zoom" lands after "x"; setting the same key again
    // replaces it in place.
    write(dir.path() / "instellingen.json", R"({"printen":"venster","x":[1,2]})");
    set_setting("zoom", 1.1);
    EXPECT_EQ(read_file(dir.path() / "instellingen.json"),
              R"({"printen":"venster","x":[1,2],"zoom":1.1})");
    set_setting("zoom", 1.0);
    // 1.0 is written as "1.0" rather than "1", so the number stays a double.
    EXPECT_EQ(read_file(dir.path() / "instellingen.json"),
              R"({"printen":"venster","x":[1,2],"zoom":1.0})");
    EXPECT_EQ(zoom_factor(), 1.0);
}

TEST(Settings, BrokenFileIsReplacedByTheOneKey) {
    // A non-object, a byte-order mark, truncated JSON and invalid UTF-8 all read as the empty
    // object, so only the new key is written.
    for (const char* broken : {"[1,2]", "\xEF\xBB\xBF{\"zoom\":1}", "{\"a\":", "\xff"}) {
        testing::TempDataDir dir;
        write(dir.path() / "instellingen.json", broken);
        set_setting("printen", "stil");
        EXPECT_EQ(read_file(dir.path() / "instellingen.json"), R"({"printen":"stil"})") << broken;
    }
}

TEST(Settings, CreatesTheDataFolder) {
    testing::TempDataDir dir;
    ::setenv("BRISKO_DATA_DIR", (dir.path() / "new/folder").c_str(), 1);
    set_setting("printen", "venster");
    EXPECT_EQ(print_mode(), "venster");
}

}  // namespace
}  // namespace brisko
