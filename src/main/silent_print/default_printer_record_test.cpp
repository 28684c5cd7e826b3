/*
 * Checks the record that keeps a pending default printer: text made by pending_default_text parses
 * back to the same pair, broken text parses to nothing, and keep, read and forget handle one file
 * in the data folder.
 */
#include "main/silent_print/default_printer_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/file_io.h"
#include "tests/support/temp_data_dir.h"

namespace brisko {
namespace {

TEST(DefaultPrinterRecord, TextAndBack) {
    const PendingDefault cases[] = {
        {"Bon", "Keuken"},
        {"", "Keuken"},
        {"Kantoor/twee", "\xC3\x89tiket"},
        {"a\"b\\c", "x\ny"},
    };
    for (const auto& pending : cases) {
        const std::string text = pending_default_text(pending);
        EXPECT_EQ(parse_pending_default(text), pending) << text;
    }
    EXPECT_EQ(pending_default_text({"Bon", "Keuken"}),
              R"({"terugzetten":"Bon","tijdelijk":"Keuken"})");
    // Empty text, a missing or null field and trailing text after the object each give nothing.
    for (const std::string_view broken :
         {"", "{}", R"({"terugzetten":"Bon"})", R"({"terugzetten":null,"tijdelijk":"K"})",
          R"({"terugzetten":"Bon","tijdelijk":"K"} x)"}) {
        EXPECT_EQ(parse_pending_default(broken), std::nullopt) << broken;
    }
}

TEST(DefaultPrinterRecord, KeptPrivatelyInTheDataFolderUntilForgotten) {
    const testing::TempDataDir data;
    // Removing the folder checks that keep_pending_default creates it.
    std::filesystem::remove(data.path());  // the first record makes the folder
    EXPECT_EQ(read_pending_default(), std::nullopt);
    ASSERT_TRUE(keep_pending_default({"Bon", "Keuken"}));
    const auto path = data.path() / "standaardprinter.json";
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Only the permission bits are compared: owner read and write, nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(read_pending_default(), (PendingDefault{"Bon", "Keuken"}));
    forget_pending_default();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(read_pending_default(), std::nullopt);
}

}  // namespace
}  // namespace brisko
