#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/config.h"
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

}  // namespace
}  // namespace brisko
