#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/file_io.h"
#include "common/settings.h"
#include "tests/support/temp_data_dir.h"

namespace brisko {
namespace {

// A FIFO at the settings file that no one reads: a change from the tray neither waits on it nor
// is lost.
TEST(SettingsFileAccess, AChangeReplacesAFifoWithoutWaiting) {
    testing::TempDataDir dir;
    const auto path = dir.path() / "instellingen.json";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    set_setting("zoom", 0.8);
    EXPECT_EQ(read_file(path), R"({"zoom":0.8})");
    EXPECT_EQ(zoom_factor(), 0.8);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace
}  // namespace brisko
