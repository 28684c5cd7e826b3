#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/file_io.h"
#include "tests/support/temp_data_dir.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

// What may stand where a program expects one of its small files: only a regular file is read.
TEST(ReadFile, ReadsOnlyRegularFilesWithinTheBound) {
    const testing::TempDataDir dir;
    const fs::path file = dir.path() / "file";
    std::ofstream(file, std::ios::binary) << std::string(100, 'x');
    fs::create_directory(dir.path() / "folder");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.path() / "zero");
    fs::create_symlink(file, dir.path() / "link");

    EXPECT_EQ(read_file(file), std::string(100, 'x'));
    EXPECT_EQ(read_file(dir.path() / "link"), std::string(100, 'x'));
    EXPECT_EQ(read_file(file, 100), std::string(100, 'x'));
    EXPECT_EQ(read_file(file, 99), std::nullopt);
    EXPECT_EQ(read_file(dir.path() / "missing"), std::nullopt);
    EXPECT_EQ(read_file(dir.path() / "folder"), std::nullopt);
    EXPECT_EQ(read_file(dir.path() / "fifo"), std::nullopt);  // returns at once, no writer needed
    EXPECT_EQ(read_file(dir.path() / "zero"), std::nullopt);
}

TEST(ReadFile, AFileLongerThanTheDefaultBoundIsNotRead) {
    const testing::TempDataDir dir;
    const fs::path file = dir.path() / "big";
    std::ofstream(file, std::ios::binary) << std::string(kSmallFileLimit + 1, '7');
    EXPECT_EQ(read_file(file), std::nullopt);
    EXPECT_EQ(read_file(file, kSmallFileLimit + 1)->size(), kSmallFileLimit + 1);
}

}  // namespace
}  // namespace brisko
