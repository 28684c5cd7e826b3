/*
 * Reads the access list (DACL) of a path with GetNamedSecurityInfoW and boils its access-allowed
 * entries down to an AccessList. It records which SIDs are allowed, the combined mask for each,
 * and whether every entry grants full file access and is passed on to both files and folders made
 * inside. Helpers give a SID as text, the SID of the current user, and whether the process runs
 * under Wine. Memory from Windows is freed with LocalFree through LocalFreer.
 */
#pragma once

// Test support: the access list of a file or folder as Windows (or Wine) reports it back.

#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace brisko::testing {

struct AccessList {
    // found stays false when the lookup fails or the path has a null DACL.
    bool found = false;
    bool protected_from_inheritance = false;
    std::set<std::wstring> allowed;              // SIDs with an access-allowed entry
    std::map<std::wstring, ACCESS_MASK> rights;  // what the allowed entries give each SID
    // Both flags start true, so a list with no allowed entries keeps them true.
    bool only_full_access = true;                // every allowed entry grants all file rights
    bool passed_on = true;  // every allowed entry goes to files and folders made inside
};

struct LocalFreer {
    void operator()(void* memory) const { ::LocalFree(memory); }
};

inline std::wstring sid_text(PSID sid) {
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return L"?";
    // Ownership is taken only after a successful call; the returned wstring is built before
    // `owned` frees the text.
    const std::unique_ptr<void, LocalFreer> owned(text);
    return text;
}

inline std::wstring own_sid() {
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    ::CloseHandle(token);
    // The SID points into `buffer`, so it is turned into text while the buffer still exists.
    return sid_text(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid);
}

inline const std::wstring kSystemSid = L"S-1-5-18";
inline const std::wstring kAdministratorsSid = L"S-1-5-32-544";

inline AccessList read_access_list(const std::filesystem::path& path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    AccessList list;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return list;
    }
    // dacl points into the descriptor, so it is read only while `owned` holds it.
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
        // Deny entries and every other entry type are skipped.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        const std::wstring sid = sid_text(reinterpret_cast<PSID>(&allowed->SidStart));
        list.allowed.insert(sid);
        // operator[] starts a new SID at 0, so several entries for one SID combine their masks.
        list.rights[sid] |= allowed->Mask;
        if ((allowed->Mask & FILE_ALL_ACCESS) != FILE_ALL_ACCESS) list.only_full_access = false;
        // Both flags are required: entries that reach only files, or only folders, clear
        // passed_on.
        constexpr BYTE kBoth = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
        if ((header->AceFlags & kBoth) != kBoth) list.passed_on = false;
    }
    return list;
}

inline bool under_wine() {
    // Only Wine's ntdll exports wine_get_version.
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

}  // namespace brisko::testing
