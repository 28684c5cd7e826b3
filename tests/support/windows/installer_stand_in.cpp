// A stand-in installer for the self-update's tests: writes how it was started to the file that
// BRISKO_RECORD_FILE names, as three lines, "arguments: /S|/RUN" (its arguments after its own
// path, as the C runtime reads them), "show: 1" (the show command its starter handed over, "none"
// without one) and "elevation: 2" (its token's elevation type: 1 default, 2 full, 3 limited). The
// file appears whole, under its name only once it is written.

#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <string>

#include "elevation_type.h"

namespace {

std::string arguments() {
    int count = 0;
    wchar_t** list = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::string joined;
    for (int i = 1; list != nullptr && i < count; ++i) {
        if (i > 1) joined += '|';
        for (const wchar_t* c = list[i]; *c != L'\0'; ++c) {
            joined += *c < 0x80 ? static_cast<char>(*c) : '?';
        }
    }
    ::LocalFree(list);
    return joined;
}

std::string show_command() {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ::GetStartupInfoW(&startup);
    if ((startup.dwFlags & STARTF_USESHOWWINDOW) == 0) return "none";
    return std::to_string(startup.wShowWindow);
}

}  // namespace

int wmain() {
    wchar_t path[1024];
    const DWORD length = ::GetEnvironmentVariableW(L"BRISKO_RECORD_FILE", path, 1024);
    if (length == 0 || length >= 1024) return 2;
    const std::wstring record(path, length);
    const std::wstring part = record + L".part";
    const std::string lines = "arguments: " + arguments() + "\nshow: " + show_command() +
                              "\nelevation: " + own_elevation_type() + "\n";
    const HANDLE file = ::CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    const bool whole =
        ::WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr) &&
        written == lines.size();
    ::CloseHandle(file);
    if (!whole || !::MoveFileExW(part.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING)) return 4;
    return 0;
}
