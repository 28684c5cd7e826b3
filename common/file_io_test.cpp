/*
 * Tests read_file on an ordinary file both within and beyond its bound, and on a missing path and
 * a folder, which give nothing.
 */
#include "common/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_data_dir.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

TEST(ReadFile, ReadsARegularFileWithinTheBound) {
    const testing::TempDataDir dir;
    const fs::path file = dir.path() / "file";
    std::ofstream(file, std::ios::binary) << std::string(100, 'x');
    fs::create_directory(dir.path() / "folder");

    EXPECT_EQ(read_file(file), std::string(100, 'x'));
    // A bound equal to the file's size reads the file, while a bound one byte less refuses it.
    EXPECT_EQ(read_file(file, 100), std::string(100, 'x'));
    EXPECT_EQ(read_file(file, 99), std::nullopt);
    EXPECT_EQ(read_file(dir.path() / "missing"), std::nullopt);
    EXPECT_EQ(read_file(dir.path() / "folder"), std::nullopt);
}

TEST(ReadFile, AFileLongerThanTheDefaultBoundIsNotRead) {
    const testing::TempDataDir dir;
    const fs::path file = dir.path() / "big";
    std::ofstream(file, std::ios::binary) << std::string(kSmallFileLimit + 1, '7');
    EXPECT_EQ(read_file(file), std::nullopt);
    // Raising the bound by one reads the same file whole, which shows that the default bound alone
    // caused the refusal.
    EXPECT_EQ(read_file(file, kSmallFileLimit + 1)->size(), kSmallFileLimit + 1);
}

}  // namespace
}  // namespace brisko
