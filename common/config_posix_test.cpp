#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/config.h"
#include "common/settings.h"
#include "tests/support/temp_data_dir.h"

namespace brisko {
namespace {

TEST(ConfigFileAccess, OwnerAloneReadsAndWritesIt) {
    testing::TempDataDir dir;
    ASSERT_EQ(save_config({"17", "t", "", ""}), std::nullopt);
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / "config.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A folder, a FIFO or a link to an endless device where a record should be reads as no record:
// the till counts as unpaired and the settings take their defaults, without waiting or growing.
TEST(ConfigFileAccess, OddFilesReadAsNoRecord) {
    for (const char* kind : {"folder", "fifo", "device"}) {
        testing::TempDataDir dir;
        for (const char* name : {"config.json", "instellingen.json"}) {
            const auto path = dir.path() / name;
            const std::string_view what = kind;
            if (what == "folder") {
                std::filesystem::create_directory(path);
            } else if (what == "fifo") {
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            } else {
                std::filesystem::create_symlink("/dev/zero", path);
            }
        }
        EXPECT_EQ(load_config(), std::nullopt) << kind;
        EXPECT_EQ(load_settings(), nlohmann::json::object()) << kind;
        EXPECT_EQ(zoom_factor(), 0.9) << kind;
    }
}

}  // namespace
}  // namespace brisko
