#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>

#include <memory>

#include "common/private_access_win.h"
#include "common/private_folder_win.h"
#include "common/system_error_text.h"

namespace brisko {

namespace {

constexpr std::wstring_view kSystem = L"S-1-5-18";
constexpr std::wstring_view kAdministrators = L"S-1-5-32-544";
constexpr std::wstring_view kCreatorOwner = L"S-1-3-0";
constexpr std::wstring_view kOwnerRights = L"S-1-3-4";

// Every right that changes what a file or folder holds or who may reach it.
constexpr std::uint32_t kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                        FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES | DELETE |
                                        WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

struct LocalFreer {
    void operator()(void* memory) const { ::LocalFree(memory); }
};

std::wstring sid_text(PSID sid) {
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return L"";
    const std::unique_ptr<void, LocalFreer> owned(text);
    return text;
}

bool is_us_system_or_admins(std::wstring_view sid, std::wstring_view own_sid) {
    return !sid.empty() && (sid == own_sid || sid == kSystem || sid == kAdministrators);
}

AccessEntry entry_of(const ACE_HEADER* header) {
    // Every kind of entry holds its mask right after the header.
    const auto mask = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header)->Mask;
    switch (header->AceType) {
        case ACCESS_ALLOWED_ACE_TYPE: {
            const auto* allowed = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
            return {sid_text(const_cast<DWORD*>(&allowed->SidStart)), mask, true};
        }
        case ACCESS_DENIED_ACE_TYPE:
        case ACCESS_DENIED_OBJECT_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
            return {L"", mask, false};
        default:
            // Object, callback and compound entries: whom they allow is not read here, so they
            // count as allowing someone else.
            return {L"", mask, true};
    }
}

class NotPrivateCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "private folder"; }
    std::string message(int) const override {
        return "de map is ook voor andere accounts te wijzigen en kon niet worden afgeschermd";
    }
};

// Gives the folder the private list, and this account as owner when `take_ownership`.
bool make_private(const std::filesystem::path& folder, const std::wstring& own_sid,
                  bool take_ownership) {
    PrivateAccess access(PrivateAccess::Kind::folder);
    if (!access.attributes()) return false;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL list = nullptr;
    if (!::GetSecurityDescriptorDacl(access.attributes()->lpSecurityDescriptor, &present, &list,
                                     &defaulted) ||
        !present) {
        return false;
    }
    PSID owner = nullptr;
    if (take_ownership && !::ConvertStringSidToSidW(own_sid.c_str(), &owner)) return false;
    const std::unique_ptr<void, LocalFreer> owned_owner(owner);
    SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
    if (take_ownership) what |= OWNER_SECURITY_INFORMATION;
    std::wstring name = folder.wstring();
    return ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, what, owner, nullptr, list,
                                   nullptr) == ERROR_SUCCESS;
}

}  // namespace

bool others_can_change(const ObjectSecurity& security, std::wstring_view own_sid) {
    if (!is_us_system_or_admins(security.owner, own_sid) || !security.has_list) return true;
    for (const AccessEntry& entry : security.entries) {
        if (!entry.allows || (entry.rights & kChangeRights) == 0) continue;
        const std::wstring_view sid = entry.sid;
        if (is_us_system_or_admins(sid, own_sid) || sid == kCreatorOwner || sid == kOwnerRights) {
            continue;
        }
        return true;
    }
    return false;
}

std::optional<ObjectSecurity> read_security(const std::filesystem::path& path,
                                            std::error_code& error) {
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD result = ::GetNamedSecurityInfoW(
        path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        &owner, nullptr, &list, nullptr, &descriptor);
    if (result != ERROR_SUCCESS) {
        error = system_error_code(static_cast<int>(result));
        return std::nullopt;
    }
    const std::unique_ptr<void, LocalFreer> owned(descriptor);
    ObjectSecurity security;
    security.owner = owner != nullptr ? sid_text(owner) : L"";
    security.has_list = list != nullptr;
    for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(list, i, &entry)) {
            security.entries.push_back({L"", kChangeRights, true});  // unreadable: not trusted
            continue;
        }
        security.entries.push_back(entry_of(static_cast<const ACE_HEADER*>(entry)));
    }
    error.clear();
    return security;
}

std::error_code folder_not_private() {
    static const NotPrivateCategory category;
    return {1, category};
}

std::error_code keep_folder_private(const std::filesystem::path& folder) {
    const std::optional<std::wstring> own = own_account_sid();
    if (!own) return folder_not_private();
    std::error_code error;
    const std::optional<ObjectSecurity> before = read_security(folder, error);
    if (!before) return error;
    if (!others_can_change(*before, *own)) return {};
    // Made by an installer with the list of "C:\", by hand or by another account: every
    // signed-in account could change what it holds. It becomes the shell's own, as a folder
    // made here is; what lies in it takes the new entries over where it inherits.
    const bool foreign_owner = !is_us_system_or_admins(before->owner, *own);
    if (!make_private(folder, *own, foreign_owner)) return folder_not_private();
    // Read back: only what the system kept counts.
    const std::optional<ObjectSecurity> after = read_security(folder, error);
    if (!after || others_can_change(*after, *own)) return folder_not_private();
    return {};
}

bool only_ours(const std::filesystem::path& path) {
    const std::optional<std::wstring> own = own_account_sid();
    std::error_code error;
    const std::optional<ObjectSecurity> security = read_security(path, error);
    return own && security && !others_can_change(*security, *own);
}

}  // namespace brisko
