/*
 * Locates a program under folders named by environment variables, and checks a file's Authenticode
 * signature through WinVerifyTrust.
 */
#include <windows.h>
// After windows.h:
#include <softpub.h>
#include <wintrust.h>

#include "common/environment_win.h"
#include "support/program_files_win.h"

namespace brisko {

std::optional<std::filesystem::path> find_under_program_files(
    std::initializer_list<const wchar_t*> variables, const std::filesystem::path& relative) {
    for (const wchar_t* name : variables) {
        // An empty value would name a folder relative to the current one.
        const auto folder = environment_value_wide(name);
        if (!folder || folder->empty()) continue;
        const std::filesystem::path candidate = std::filesystem::path(*folder) / relative;
        std::error_code error;
        // The error_code overload keeps an unreadable candidate from throwing; it simply counts as
        // absent, and the next variable is tried.
        if (std::filesystem::exists(candidate, error)) return candidate;
    }
    return std::nullopt;
}

bool authenticode_signed(const std::filesystem::path& file) {
    WINTRUST_FILE_INFO file_info{};
    file_info.cbStruct = sizeof file_info;
    file_info.pcwszFilePath = file.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file_info;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // The verify action keeps state in `data`, which must then be released by a second call with
    // the same structure.
    const LONG result = ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // The state the verification kept is released whatever it gave.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // Any non-zero result, including one for an unsigned or missing file, reads as not signed.
    return result == ERROR_SUCCESS;
}

}  // namespace brisko
