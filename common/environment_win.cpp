/*
 * Reads a variable through the Windows API in UTF-16 and refuses text that holds an unpaired
 * surrogate. environment_value widens the name, calls environment_value_wide and passes its text
 * to from_wide.
 */
#include <windows.h>

#include "common/environment.h"
#include "common/environment_win.h"
#include "common/wide_text.h"

namespace brisko {

namespace {

// A high surrogate (D800 to DBFF) must be followed at once by a low one (DC00 to DFFF), and the
// pair is stepped over together; a low one standing alone fails. Example: D83D DE00 passes, but
// D83D 0041 fails.
bool is_valid_utf16(std::wstring_view text) {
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

}  // namespace

std::optional<std::wstring> environment_value_wide(const wchar_t* name) {
    // Asked for its size first; another thread may change it in between, so asked again then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
        // Zero means unset only when the error says so; otherwise the variable exists with an
        // empty value, which is why the last error was cleared before the call.
        if (size == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::wstring();
        }
        std::wstring value(size, L'\0');
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
        if (length == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        if (length >= size) continue;  // grew between the two calls
        // On success the call returns the length without the terminating null, so this drops that
        // null from the buffer.
        value.resize(length);
        if (!is_valid_utf16(value)) return std::nullopt;
        return value;
    }
    // After three growths in a row the read gives up and reports nothing.
    return std::nullopt;
}

std::optional<std::string> environment_value(const char* name) {
    const std::optional<std::wstring> value = environment_value_wide(to_wide(name).c_str());
    if (!value) return std::nullopt;
    return from_wide(*value);
}

}  // namespace brisko
