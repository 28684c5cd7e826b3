// A stand-in program for the Windows tests: writes the command line it was started with to the
// file that BRISKO_RECORD_FILE names, then ends.

#include <windows.h>

int wmain() {
    wchar_t path[1024];
    if (::GetEnvironmentVariableW(L"BRISKO_RECORD_FILE", path, 1024) == 0) return 2;
    const HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    const wchar_t* line = ::GetCommandLineW();
    DWORD written = 0;
    ::WriteFile(file, line, static_cast<DWORD>(::lstrlenW(line) * sizeof(wchar_t)), &written,
                nullptr);
    ::CloseHandle(file);
    return 0;
}
