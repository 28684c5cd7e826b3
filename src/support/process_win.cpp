// Starting other programs on Windows: CreateProcessW with a quoted command line, never a shell.

#include <windows.h>

#include <memory>

#include "common/program_search.h"
#include "common/system_error_text.h"
#include "common/wide_text.h"
#include "opi/network/inherited_handles_win.h"
#include "opi/network/windows_commands.h"
#include "support/process.h"

namespace brisko {

namespace {

std::wstring command_line(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return to_wide(windows_command_line(words));
}

}  // namespace

std::optional<std::string> start_detached(const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments) {
    std::wstring line = command_line(from_wide(program.wstring()), arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The program is this path; nothing of ours is inherited.
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process)) {
        return system_error_text(static_cast<int>(::GetLastError()));
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return std::nullopt;
}

std::optional<int> run_quietly(const std::string& program,
                               const std::vector<std::string>& arguments,
                               std::chrono::milliseconds limit) {
    const std::optional<std::filesystem::path> file = program_to_start(program);
    if (!file) return std::nullopt;
    // Input empty and output discarded: all three standard handles on the NUL device.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE nul =
        ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherit, OPEN_EXISTING, 0, nullptr);
    if (nul == INVALID_HANDLE_VALUE) return std::nullopt;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = startup.StartupInfo.hStdOutput = startup.StartupInfo.hStdError =
        nul;
    // That handle alone reaches the child, not every inheritable handle of the shell.
    InheritedHandles inherited({nul});
    const DWORD flags =
        CREATE_NO_WINDOW | (inherited.attach(startup) ? EXTENDED_STARTUPINFO_PRESENT : 0);
    PROCESS_INFORMATION process{};
    std::wstring line = command_line(program, arguments);
    const BOOL started = ::CreateProcessW(file->c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                                          nullptr, nullptr, &startup.StartupInfo, &process);
    ::CloseHandle(nul);
    if (!started) return std::nullopt;
    ::CloseHandle(process.hThread);
    const DWORD waited = ::WaitForSingleObject(process.hProcess, static_cast<DWORD>(limit.count()));
    DWORD exit_code = 0;
    const BOOL known =
        waited == WAIT_OBJECT_0 && ::GetExitCodeProcess(process.hProcess, &exit_code);
    if (waited != WAIT_OBJECT_0) {
        // Still running at the limit: ended, so that nothing stays hanging.
        ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, 5000);
    }
    ::CloseHandle(process.hProcess);
    if (!known) return std::nullopt;
    return static_cast<int>(exit_code);
}

}  // namespace brisko
