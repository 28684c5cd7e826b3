// A stand-in for netsh and PowerShell in the firewall tests, by the name it was started under.
// As netsh it prints the rule list: the file BRISKO_FIREWALL_RULES, nothing when there is none.
// As powershell it adds a line to BRISKO_FIREWALL_WRITES and, when BRISKO_FIREWALL_ACCEPT is set,
// writes its command text as the rule list. It ends with 0 either way, as PowerShell does when
// the operator declines the elevation prompt.

#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <string>

namespace {

std::wstring variable(const wchar_t* name) {
    wchar_t value[1024];
    const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

bool write_to(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    return ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

int print_rules() {
    const HANDLE file = ::CreateFileW(variable(L"BRISKO_FIREWALL_RULES").c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    std::string rules;
    char chunk[4096];
    DWORD got = 0;
    while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
        rules.append(chunk, got);
    ::CloseHandle(file);
    return write_to(::GetStdHandle(STD_OUTPUT_HANDLE), rules) ? 0 : 1;
}

int write_rule() {
    const HANDLE writes = ::CreateFileW(variable(L"BRISKO_FIREWALL_WRITES").c_str(),
                                        FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (writes == INVALID_HANDLE_VALUE || !write_to(writes, "write\n")) return 2;
    ::CloseHandle(writes);
    if (variable(L"BRISKO_FIREWALL_ACCEPT").empty()) return 0;
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr || count < 2) return 3;
    const std::wstring command = arguments[count - 1];
    ::LocalFree(arguments);
    const HANDLE rules =
        ::CreateFileW(variable(L"BRISKO_FIREWALL_RULES").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (rules == INVALID_HANDLE_VALUE) return 4;
    const bool written = write_to(rules, std::string(command.begin(), command.end()));
    ::CloseHandle(rules);
    return written ? 0 : 5;
}

}  // namespace

int wmain() {
    wchar_t own[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, own, MAX_PATH);
    const std::wstring path(own, length);
    const std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
    if (::CompareStringOrdinal(name.c_str(), -1, L"netsh.exe", -1, TRUE) == CSTR_EQUAL) {
        return print_rules();
    }
    return write_rule();
}
