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

// What else may stand where a program expects one of its small files: only a regular file, also
// through a link, is read; a FIFO returns at once, without a writer.
TEST(ReadFile, ReadsNoFifoAndNoDevice) {
    const testing::TempDataDir dir;
    const fs::path file = dir.path() / "file";
    std::ofstream(file, std::ios::binary) << "x";
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.path() / "zero");
    fs::create_symlink(file, dir.path() / "link");

    EXPECT_EQ(read_file(dir.path() / "link"), "x");
    EXPECT_EQ(read_file(dir.path() / "fifo"), std::nullopt);
    EXPECT_EQ(read_file(dir.path() / "zero"), std::nullopt);
}

}  // namespace
}  // namespace brisko
