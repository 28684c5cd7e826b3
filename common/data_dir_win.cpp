#include <windows.h>

#include <optional>
#include <string>

#include "common/data_dir.h"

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

}  // namespace brisko
