// A stand-in program for the Windows tests of starting children.
//   handle_probe HANDLE  ends with 1 when the handle (a number) is open in this process, i.e.
//                        was inherited, else with 0;
//   handle_probe hang    never ends by itself.

#include <windows.h>

#include <cstdint>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    if (std::wcscmp(argv[1], L"hang") == 0) {
        ::Sleep(INFINITE);
        return 3;
    }
    const auto value = static_cast<std::uintptr_t>(std::wcstoull(argv[1], nullptr, 10));
    DWORD flags = 0;
    return ::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ? 1 : 0;
}
