#include "common/private_access_win.h"

// After windows.h:
#include <sddl.h>

#include <optional>
#include <string>

#include "common/system_error_text.h"

namespace brisko {

namespace {

std::error_code last_error() {
    return system_error_code(static_cast<int>(::GetLastError()));
}

}  // namespace

std::optional<std::wstring> own_account_sid() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::nullopt;
    DWORD size = 0;
    ::GetTokenInformation(raw, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    const bool read =
        size != 0 && ::GetTokenInformation(raw, TokenUser, buffer.data(), size, &size);
    ::CloseHandle(raw);
    if (!read) return std::nullopt;
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(user->User.Sid, &text)) return std::nullopt;
    std::wstring sid(text);
    ::LocalFree(text);
    return sid;
}

PrivateAccess::PrivateAccess(Kind kind) {
    const auto account = own_account_sid();
    if (!account) {
        error_ = last_error();
        return;
    }
    // Protected (P): the folder's access list is not inherited. Full access (FA) for this
    // account, the local system account (SY) and the Administrators group (BA); in a folder's
    // list each entry also goes to the files (OI) and folders (CI) made inside.
    const std::wstring flags = kind == Kind::folder ? L"OICI" : L"";
    const std::wstring sddl = L"D:P(A;" + flags + L";FA;;;" + *account + L")(A;" + flags +
                              L";FA;;;SY)(A;" + flags + L";FA;;;BA)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                &descriptor, nullptr)) {
        error_ = last_error();
        return;
    }
    descriptor_.reset(descriptor);
    attributes_ = {sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
}

}  // namespace brisko
