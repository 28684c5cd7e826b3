#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>

#include <memory>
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

// Gives the folder the access list of `sddl` (its entries and protection).
bool set_list(const std::filesystem::path& path, const std::wstring& sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                &descriptor, nullptr)) {
        return false;
    }
    const std::unique_ptr<void, testing::LocalFreer> owned(descriptor);
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL list = nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted);
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION;
    what |= (control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                               : UNPROTECTED_DACL_SECURITY_INFORMATION;
    std::wstring name = path.wstring();
    return ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, what, nullptr, nullptr, list,
                                   nullptr) == ERROR_SUCCESS;
}

// The owner and access list as text, to see whether they changed.
std::wstring list_text(const std::filesystem::path& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    constexpr SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, what, nullptr, nullptr, nullptr,
                                nullptr, &descriptor) != ERROR_SUCCESS) {
        return L"?";
    }
    const std::unique_ptr<void, testing::LocalFreer> owned(descriptor);
    wchar_t* text = nullptr;
    if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, what,
                                                                &text, nullptr)) {
        return L"?";
    }
    const std::unique_ptr<void, testing::LocalFreer> owned_text(text);
    return text;
}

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

// A folder that is there already is used only when no other account can change what it holds:
// made by another account, or by an installer with the list of "C:\\" (where every signed-in
// account may change files), it is given the private list; one that is private already, or that
// others may only read, is left as it is. Wine keeps a list as far as Unix permissions carry it:
// an entry that lets Everyone write shows as the folder's write bit for others, and taking it
// away clears that bit; owners other than the Unix user, the Administrators entry and the
// protection do not come back, so those show on Windows only.
TEST(DataDirAccess, AFolderThatIsThereIsUsedOnlyWhenPrivate) {
    constexpr ACCESS_MASK kChange = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                    FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                    WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    const std::wstring own = own_sid();
    const std::set<std::wstring> wanted{own, kSystemSid, kAdministratorsSid};
    const struct {
        const char* name;
        std::wstring list;  // as made by create_directories when empty
        bool made_private;
    } cases[] = {
        {"Everyone may change it", L"D:(A;OICI;FA;;;WD)(A;OICI;FA;;;SY)(A;OICI;FA;;;" + own + L")",
         true},
        {"Everyone may change files in it",
         L"D:(A;OICI;0x1301bf;;;WD)(A;OICI;FA;;;SY)(A;OICI;FA;;;" + own + L")", true},
        {"private already", L"D:P(A;OICI;FA;;;" + own + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
         false},
        {"Everyone may read it",
         L"D:(A;OICI;0x1200a9;;;WD)(A;OICI;FA;;;SY)(A;OICI;FA;;;" + own + L")", false},
        {"as made by hand", L"", false},
    };
    for (const auto& c : cases) {
        testing::TempDataDir base;
        const std::filesystem::path dir = base.path() / L"Brisko";
        std::filesystem::create_directories(dir);
        if (!c.list.empty()) {
            ASSERT_TRUE(set_list(dir, c.list)) << c.name;
        }
        const std::wstring before = list_text(dir);
        ::SetEnvironmentVariableW(L"BRISKO_DATA_DIR", dir.c_str());
        std::error_code error;
        ASSERT_TRUE(create_data_dir(error)) << c.name << ": " << error.message();

        const auto after = read_access_list(dir);
        EXPECT_TRUE(after.allowed.contains(own)) << c.name;
        for (const auto& [sid, rights] : after.rights) {
            if (!wanted.contains(sid)) {
                EXPECT_EQ(rights & kChange, 0u) << c.name;
            }
        }
        if (!c.made_private) {
            EXPECT_EQ(list_text(dir), before) << c.name;
        }
        if (c.made_private && !under_wine()) {
            EXPECT_TRUE(after.protected_from_inheritance) << c.name;
            EXPECT_EQ(after.allowed, wanted) << c.name;
        }
    }
    ::unsetenv("BRISKO_DATA_DIR");
}

// The default folder itself, pre-made in the Wine prefix of the test run with a list that lets
// Everyone change it (on Windows, C:\\Brisko is left alone).
TEST(DataDirAccess, APreMadeDefaultFolderIsMadePrivateUnderWine) {
    if (!under_wine()) GTEST_SKIP() << "C:\\Brisko is touched only in Wine's own prefix";
    const std::filesystem::path dir(L"C:\\Brisko");
    std::filesystem::remove_all(dir);  // left over from a run that stopped half-way
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(
        set_list(dir, L"D:(A;OICI;FA;;;WD)(A;OICI;FA;;;SY)(A;OICI;FA;;;" + own_sid() + L")"));
    ASSERT_NE(read_access_list(dir).rights[L"S-1-1-0"] & FILE_WRITE_DATA, 0u);
    ::unsetenv("BRISKO_DATA_DIR");
    std::error_code error;
    EXPECT_TRUE(create_data_dir(error)) << error.message();
    EXPECT_EQ(read_access_list(dir).rights[L"S-1-1-0"] & FILE_WRITE_DATA, 0u);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brisko
