#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <memory>
#include <set>
#include <string>

#include "common/config.h"
#include "tests/support/temp_data_dir.h"

namespace brisko {
namespace {

struct LocalFreer {
    void operator()(void* memory) const { ::LocalFree(memory); }
};

std::wstring sid_text(PSID sid) {
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return L"?";
    const std::unique_ptr<void, LocalFreer> owned(text);
    return text;
}

std::wstring own_sid() {
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    ::CloseHandle(token);
    return sid_text(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid);
}

// The access list of a file or folder as the system reports it back.
struct AccessList {
    bool found = false;
    bool protected_from_inheritance = false;
    std::set<std::wstring> allowed;  // SIDs with an access-allowed entry
    bool only_full_access = true;    // every allowed entry grants all file rights
};

AccessList read_access_list(const std::filesystem::path& path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    AccessList list;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return list;
    }
    const std::unique_ptr<void, LocalFreer> owned(descriptor);
    list.found = dacl != nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    list.protected_from_inheritance = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) continue;
        const auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        list.allowed.insert(sid_text(reinterpret_cast<PSID>(&allowed->SidStart)));
        if ((allowed->Mask & FILE_ALL_ACCESS) != FILE_ALL_ACCESS) list.only_full_access = false;
    }
    return list;
}

bool under_wine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// config.json holds the API token: its own protected list names this account, the local system
// account and the Administrators, nobody else, and it does not take the folder's list over.
// Wine keeps a file's list only as far as Unix permissions carry it: the owner and SYSTEM entries
// come back, the Administrators entry and the protection from inheritance do not.
TEST(ConfigFileAccess, OwnerSystemAndAdministratorsAlone) {
    testing::TempDataDir dir;
    ASSERT_EQ(save_config({"17", "t", "", ""}), std::nullopt);
    const auto file = read_access_list(dir.path() / "config.json");
    ASSERT_TRUE(file.found);
    const std::set<std::wstring> wanted{own_sid(), L"S-1-5-18", L"S-1-5-32-544"};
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
