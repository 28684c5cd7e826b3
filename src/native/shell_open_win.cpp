// Opening through the Windows shell: the application registered for the file's type or the
// link's scheme, a folder in Explorer, a program itself.

#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include "common/wide_text.h"
#include "src/native/shell_open.h"

namespace brisko {

namespace {

// ShellExecuteW reports success as a value above 32, failures as an error code up to it.
constexpr INT_PTR kLastFailure = 32;

}  // namespace

bool shell_open(std::string_view target) {
    // An empty file would have the shell open the current folder.
    if (target.empty()) return false;
    const std::wstring file = to_wide(target);
    const HINSTANCE result =
        ::ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > kLastFailure;
}

}  // namespace brisko
