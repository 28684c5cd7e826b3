#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/config.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/windows/access_list.h"

namespace brisko {
namespace {

using testing::kAdministratorsSid;
using testing::kSystemSid;
using testing::own_sid;
using testing::read_access_list;
using testing::under_wine;

// config.json holds the API token: its own protected list names this account, the local system
// account and the Administrators, nobody else, and it does not take the folder's list over.
// Wine keeps a file's list only as far as Unix permissions carry it: the owner and SYSTEM entries
// come back, the Administrators entry and the protection from inheritance do not.
TEST(ConfigFileAccess, OwnerSystemAndAdministratorsAlone) {
    testing::TempDataDir dir;
    ASSERT_EQ(save_config({"17", "t", "", ""}), std::nullopt);
    const auto file = read_access_list(dir.path() / "config.json");
    ASSERT_TRUE(file.found);
    const std::set<std::wstring> wanted{own_sid(), kSystemSid, kAdministratorsSid};
    if (under_wine()) {
        EXPECT_TRUE(file.allowed.contains(own_sid()));
        for (const auto& sid : file.allowed) EXPECT_TRUE(wanted.contains(sid)) << sid.size();
    } else {
        EXPECT_TRUE(file.protected_from_inheritance);
        EXPECT_EQ(file.allowed, wanted);
        EXPECT_TRUE(file.only_full_access);
        // The folder keeps the list it was given; the file's list is not the folder's.
        const auto folder = read_access_list(dir.path());
        EXPECT_FALSE(folder.protected_from_inheritance && folder.allowed == file.allowed);
    }

    // A second write replaces the file and gives the new one the same list.
    ASSERT_EQ(save_config({"18", "t", "", ""}), std::nullopt);
    EXPECT_EQ(read_access_list(dir.path() / "config.json").allowed, file.allowed);
}

}  // namespace
}  // namespace brisko
