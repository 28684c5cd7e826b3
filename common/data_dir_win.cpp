#include <windows.h>

#include <optional>
#include <string>

#include "common/data_dir.h"
#include "common/private_access_win.h"
#include "common/system_error_text.h"

namespace brisko {

namespace {

constexpr const wchar_t* kDefaultDataDir = L"C:\\Brisko";

bool is_valid_utf16(const std::wstring& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// The variable's value as the system keeps it (UTF-16, possibly empty), or nothing when unset.
std::optional<std::wstring> environment_value(const wchar_t* name) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::wstring();
    }
    std::wstring value(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
    if (length >= size) return std::nullopt;  // changed between the two calls
    value.resize(length);
    return value;
}

}  // namespace

std::filesystem::path data_dir() {
    if (auto dir = environment_value(L"BRISKO_DATA_DIR"); dir && is_valid_utf16(*dir)) {
        return std::filesystem::path(*dir);
    }
    return std::filesystem::path(kDefaultDataDir);
}

bool create_data_dir(std::error_code& error) {
    std::filesystem::path dir = data_dir();
    error.clear();
    // An empty path names the current directory, which exists.
    if (dir.empty()) return true;
    if (!dir.has_filename()) dir = dir.parent_path();  // "C:\Brisko\"
    // A folder that is there keeps the list it has: made by an installer or by hand, it is theirs.
    if (std::filesystem::is_directory(dir, error)) return true;
    error.clear();
    if (dir.has_parent_path()) {
        std::filesystem::create_directories(dir.parent_path(), error);
        if (error) return false;
    }
    // Made here: the scripts and programs that are later run elevated from it, and the copy of
    // AnyDesk, are written into it, so no other account may change what it holds. The list of
    // "C:\" would let every signed-in account do that.
    PrivateAccess access(PrivateAccess::Kind::folder);
    if (!access.attributes()) {
        error = access.error();
        return false;
    }
    if (!::CreateDirectoryW(dir.c_str(), access.attributes())) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_ALREADY_EXISTS && std::filesystem::is_directory(dir, error)) return true;
        error = system_error_code(static_cast<int>(code));
        return false;
    }
    return true;
}

}  // namespace brisko
