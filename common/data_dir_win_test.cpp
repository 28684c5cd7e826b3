#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/data_dir.h"
#include "common/file_io.h"
#include "common/log.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/windows/access_list.h"

namespace brisko {
namespace {

using testing::kAdministratorsSid;
using testing::kSystemSid;
using testing::own_sid;
using testing::read_access_list;
using testing::under_wine;

TEST(DataDir, WindowsDefaultsAndOverride) {
    ::unsetenv("BRISKO_DATA_DIR");
    EXPECT_EQ(data_dir(), std::filesystem::path(L"C:\\Brisko"));
    // Set but empty: used unchanged, the current folder.
    ::setenv("BRISKO_DATA_DIR", "", 1);
    EXPECT_EQ(data_dir(), std::filesystem::path());
    ::setenv("BRISKO_DATA_DIR", "rel\\dir", 1);
    EXPECT_EQ(data_dir(), std::filesystem::path(L"rel\\dir"));
    // Non-ASCII comes through whole, as the system's UTF-16 holds it.
    ::SetEnvironmentVariableW(L"BRISKO_DATA_DIR", L"C:\\Kassa\u00e9");
    EXPECT_EQ(data_dir(), std::filesystem::path(L"C:\\Kassa\u00e9"));
    // Not valid Unicode (an unpaired surrogate): the default.
    ::SetEnvironmentVariableW(L"BRISKO_DATA_DIR", L"C:\\bad\xd800x");
    EXPECT_EQ(data_dir(), std::filesystem::path(L"C:\\Brisko"));
    ::unsetenv("BRISKO_DATA_DIR");
}

// The data folder holds what is later run elevated (the RustDesk script and installer) and the
// AnyDesk copy: made by the shell, it gets the protected list that config.json has, passed on to
// what is made inside, instead of the list of "C:\\" under which other accounts may change it.
// Wine keeps a folder's list as far as Unix permissions carry it: the owner and SYSTEM entries
// with full access and their passing on come back, without Everyone's entry that a folder made
// the ordinary way shows; the Administrators entry and the protection do not, and Wine does not
// pass entries on to new files.
TEST(DataDirAccess, AFolderMadeHereGetsThePrivateList) {
    testing::TempDataDir base;
    const std::set<std::wstring> wanted{own_sid(), kSystemSid, kAdministratorsSid};
    for (const std::filesystem::path& dir :
         {base.path() / L"Brisko", base.path() / L"ouder" / L"Kassa\u00e9\\"}) {
        ::SetEnvironmentVariableW(L"BRISKO_DATA_DIR", dir.c_str());
        std::error_code error;
        ASSERT_TRUE(create_data_dir(error)) << error.message();
        ASSERT_TRUE(create_data_dir(error)) << error.message();  // made already: nothing to do
        write_log("eerste regel");
        const auto folder = read_access_list(dir);
        ASSERT_TRUE(folder.found);
        EXPECT_TRUE(folder.allowed.contains(own_sid()));
        for (const auto& sid : folder.allowed) EXPECT_TRUE(wanted.contains(sid)) << sid.size();
        EXPECT_TRUE(folder.only_full_access);
        EXPECT_TRUE(folder.passed_on);
        if (!under_wine()) {
            EXPECT_TRUE(folder.protected_from_inheritance);
            EXPECT_EQ(folder.allowed, wanted);
            EXPECT_EQ(read_access_list(dir / L"log.txt").allowed, wanted);
        }
    }
    ::unsetenv("BRISKO_DATA_DIR");
}

// A folder that is there already (made by an installer or by hand) keeps the list it has.
TEST(DataDirAccess, AFolderThatIsThereKeepsItsList) {
    testing::TempDataDir base;
    const std::filesystem::path dir = base.path() / L"Brisko";
    std::filesystem::create_directories(dir);
    const auto before = read_access_list(dir);
    ::SetEnvironmentVariableW(L"BRISKO_DATA_DIR", dir.c_str());
    std::error_code error;
    EXPECT_TRUE(create_data_dir(error)) << error.message();
    const auto after = read_access_list(dir);
    EXPECT_EQ(after.allowed, before.allowed);
    EXPECT_EQ(after.protected_from_inheritance, before.protected_from_inheritance);
    ::unsetenv("BRISKO_DATA_DIR");
}

}  // namespace
}  // namespace brisko
