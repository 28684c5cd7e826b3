// Child processes on Windows: CreateProcessW without a console window, the three standard
// handles as pipes that only the child inherits.

#include <windows.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "common/program_search.h"
#include "common/wide_text.h"
#include "opi/network/child_process.h"
#include "opi/network/inherited_handles_win.h"
#include "opi/network/windows_commands.h"
#include "opi/os_error.h"

namespace brisko {

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct Pipe {
    UniqueHandle read_end;
    UniqueHandle write_end;
};

// A pipe whose `child_end` (read or write) the child inherits and whose other end stays ours.
bool make_pipe(Pipe& pipe, bool child_reads) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) return false;
    pipe.read_end.reset(read_end);
    pipe.write_end.reset(write_end);
    ::SetHandleInformation(child_reads ? write_end : read_end, HANDLE_FLAG_INHERIT, 0);
    return true;
}

// Reads the pipe until the child closes its end.
void drain(HANDLE pipe, std::string& into) {
    char chunk[4096];
    DWORD got = 0;
    while (::ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) && got > 0) into.append(chunk, got);
}

// This process's environment with `changes` ("NAME=value") laid over it, as a block for
// CreateProcessW; names compare without regard to case, as Windows does.
std::wstring environment_block(const std::vector<std::string>& changes) {
    std::vector<std::wstring> entries;
    const wchar_t* strings = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; entry != nullptr && *entry != L'\0';
         entry += std::wcslen(entry) + 1) {
        const std::wstring text(entry);
        const auto equals = text.find(L'=', 1);
        const std::wstring name = text.substr(0, equals + 1);
        bool replaced = false;
        for (const auto& change : changes) {
            const std::wstring wide = to_wide(change);
            replaced = replaced || (wide.size() >= name.size() &&
                                    ::CompareStringOrdinal(
                                        wide.c_str(), static_cast<int>(name.size()), name.c_str(),
                                        static_cast<int>(name.size()), TRUE) == CSTR_EQUAL);
        }
        if (!replaced) entries.push_back(text);
    }
    if (strings != nullptr) ::FreeEnvironmentStringsW(const_cast<wchar_t*>(strings));
    for (const auto& change : changes) entries.push_back(to_wide(change));
    std::wstring block;
    for (const auto& entry : entries) block += entry + L'\0';
    return block + L'\0';
}

}  // namespace

Expected<ChildOutcome> run_child(const std::vector<std::string>& arguments, std::string_view input,
                                 const std::vector<std::string>& environment) {
    if (arguments.empty()) return Failure{os_error_text(ERROR_INVALID_PARAMETER)};
    Pipe in, out, err;
    if (!make_pipe(in, true) || !make_pipe(out, false) || !make_pipe(err, false)) {
        return Failure{os_error_text(static_cast<int>(::GetLastError()))};
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in.read_end.get();
    startup.StartupInfo.hStdOutput = out.write_end.get();
    startup.StartupInfo.hStdError = err.write_end.get();
    // Only these three handles reach the child, even while other threads start children too.
    InheritedHandles inherited({in.read_end.get(), out.write_end.get(), err.write_end.get()});
    const bool limited = inherited.attach(startup);

    const auto program = program_to_start(arguments[0]);
    if (!program) return Failure{os_error_text(ERROR_FILE_NOT_FOUND)};
    std::wstring command_line = to_wide(windows_command_line(arguments));
    std::wstring block = environment.empty() ? std::wstring() : environment_block(environment);
    PROCESS_INFORMATION process{};
    const DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                        (limited ? EXTENDED_STARTUPINFO_PRESENT : 0);
    const BOOL started = ::CreateProcessW(program->c_str(), command_line.data(), nullptr, nullptr,
                                          TRUE, flags, block.empty() ? nullptr : block.data(),
                                          nullptr, &startup.StartupInfo, &process);
    const DWORD start_error = ::GetLastError();
    // The child's ends belong to the child now; ours must go, or the reads never see the end.
    in.read_end.reset();
    out.write_end.reset();
    err.write_end.reset();
    if (!started) return Failure{os_error_text(static_cast<int>(start_error))};
    const UniqueHandle process_handle(process.hProcess);
    const UniqueHandle thread_handle(process.hThread);

    ChildOutcome outcome;
    std::thread output_reader(drain, out.read_end.get(), std::ref(outcome.standard_output));
    std::thread error_reader(drain, err.read_end.get(), std::ref(outcome.error_output));
    while (!input.empty()) {
        DWORD written = 0;
        if (!::WriteFile(in.write_end.get(), input.data(), static_cast<DWORD>(input.size()),
                         &written, nullptr)) {
            break;
        }
        input.remove_prefix(written);
    }
    in.write_end.reset();
    output_reader.join();
    error_reader.join();
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exit_code = 0;
    ::GetExitCodeProcess(process.hProcess, &exit_code);
    outcome.exit_code = static_cast<int>(exit_code);
    return outcome;
}

}  // namespace brisko
