/*
 * Checks which accounts besides this one, SYSTEM and the Administrators may change a file or
 * folder. The first test runs others_can_change over a table of hand-built owners and access
 * lists, each differing from a base list by its owner or by one added entry. The second test
 * writes a real file with the private list and checks it with only_ours. It then grants Everyone
 * full access through the Windows security calls and expects only_ours to change its answer.
 */
#include "common/private_folder_win.h"

#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>

#include "common/file_io.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/windows/access_list.h"

namespace brisko {
namespace {

// Who may change a file or folder, from its owner and entries: this account, SYSTEM and the
// Administrators alone, with CREATOR OWNER and OWNER RIGHTS standing for an owner among them.
TEST(PrivateFolder, WhoMayChangeIt) {
    // Two made-up account SIDs that differ only in their last part; `own` is passed as the
    // caller's account in every case.
    const std::wstring own = L"S-1-5-21-1-2-3-1001";
    const std::wstring other = L"S-1-5-21-1-2-3-1002";
    // The base list gives full access only to this account, SYSTEM and the Administrators, so on
    // its own it lets no one else change anything and each case's result comes from its owner or
    // its one added entry.
    const std::vector<AccessEntry> ours = {
        {own, FILE_ALL_ACCESS, true},
        {L"S-1-5-18", FILE_ALL_ACCESS, true},
        {L"S-1-5-32-544", FILE_ALL_ACCESS, true},
    };
    // Copies the base list and appends one entry, so each case differs from `ours` by exactly that
    // entry.
    const auto with = [&](AccessEntry entry) {
        std::vector<AccessEntry> entries = ours;
        entries.push_back(std::move(entry));
        return entries;
    };
    const struct {
        const char* name;
        ObjectSecurity security;
        bool others;
    } cases[] = {
        {"ours", {own, true, ours}, false},
        {"owned by the Administrators", {L"S-1-5-32-544", true, ours}, false},
        {"owned by SYSTEM", {L"S-1-5-18", true, ours}, false},
        {"owned by another account", {other, true, ours}, true},
        {"owner unknown", {L"", true, ours}, true},
        {"no list at all", {own, false, {}}, true},
        {"Everyone reads",
         {own, true, with({L"S-1-1-0", FILE_GENERIC_READ | FILE_EXECUTE, true})},
         false},
        {"Everyone writes", {own, true, with({L"S-1-1-0", 0x1301ff, true})}, true},
        {"signed-in accounts change what is made inside (the list of C:\\)",
         {L"S-1-5-32-544", true, with({L"S-1-5-11", 0x1301bf, true})},
         true},
        {"Users add folders", {own, true, with({L"S-1-5-32-545", FILE_APPEND_DATA, true})}, true},
        {"another account deletes", {own, true, with({other, DELETE, true})}, true},
        {"another account changes the list", {own, true, with({other, WRITE_DAC, true})}, true},
        {"Everyone writes in general", {own, true, with({L"S-1-1-0", GENERIC_WRITE, true})}, true},
        {"Everyone is refused", {own, true, with({L"S-1-1-0", FILE_ALL_ACCESS, false})}, false},
        {"CREATOR OWNER", {own, true, with({L"S-1-3-0", FILE_ALL_ACCESS, true})}, false},
        {"OWNER RIGHTS", {own, true, with({L"S-1-3-4", FILE_ALL_ACCESS, true})}, false},
        {"an entry of another kind", {own, true, with({L"", FILE_WRITE_DATA, true})}, true},
    };
    // The case name goes into the failure message so that a failing row can be told apart within
    // the table.
    for (const auto& c : cases) EXPECT_EQ(others_can_change(c.security, own), c.others) << c.name;
}

// Read from a real file: one written with the private list is ours; once Everyone may write to
// it (under Wine: the write bit for others), it is not.
TEST(PrivateFolder, AFileOthersMayChangeIsNotOurs) {
    testing::TempDataDir dir;
    const std::filesystem::path file = dir.path() / L"AnyDesk.exe";
    // replace_private_file returns an error that is false on success, and the file starts out with
    // the private list, so the first only_ours must hold.
    ASSERT_FALSE(replace_private_file(file, "MZ"));
    EXPECT_TRUE(only_ours(file));
    // A missing file has no security to read, which only_ours counts as not ours.
    EXPECT_FALSE(only_ours(dir.path() / L"missing.exe"));

    // Full access for Everyone, named by account name rather than by SID.
    EXPLICIT_ACCESS_W everyone{};
    everyone.grfAccessPermissions = FILE_ALL_ACCESS;
    everyone.grfAccessMode = GRANT_ACCESS;
    everyone.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    everyone.Trustee.ptstrName = const_cast<wchar_t*>(L"Everyone");
    PACL list = nullptr;
    // With no old list passed in, the new list holds the Everyone entry alone; the system
    // allocates it, and LocalFreer releases it when the test ends.
    ASSERT_EQ(::SetEntriesInAclW(1, &everyone, nullptr, &list), DWORD{ERROR_SUCCESS});
    const std::unique_ptr<void, testing::LocalFreer> owned(list);
    std::wstring name = file.wstring();
    // Only the access list is replaced and the owner is kept, so the changed answer comes from the
    // Everyone entry alone.
    ASSERT_EQ(::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, list, nullptr),
              DWORD{ERROR_SUCCESS});
    EXPECT_FALSE(only_ours(file));
}

}  // namespace
}  // namespace brisko
