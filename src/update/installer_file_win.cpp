// Writing and starting the installer on Windows.

#include <windows.h>
// After windows.h:
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "common/system_error_text.h"
#include "update/installer_file.h"

namespace brisko {

namespace {

std::string system_error(DWORD code) {
    return system_error_text(static_cast<int>(code));
}

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// The half-written file goes unless it was kept.
class NewFile {
  public:
    explicit NewFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~NewFile() {
        if (!kept_) ::DeleteFileW(path_.c_str());
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void keep() { kept_ = true; }

  private:
    std::filesystem::path path_;
    bool kept_ = false;
};

// The text a Windows call writes into a wide buffer, in a buffer that fits it whatever its length.
// `call(size, buffer)` gives the length written, the size it needs (terminating zero included)
// when the buffer is too small, or 0 when it failed or has nothing.
template <class Call>
std::optional<std::wstring> whole_text(Call call) {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    // The text may grow between two calls (another thread setting TMP): then asked again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD length = call(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0) return std::nullopt;
        if (length < buffer.size()) return buffer.substr(0, length);
        buffer.assign(length, L'\0');
    }
    return std::nullopt;
}

// The user's temporary folder as Windows reports it: GetTempPath2W where Windows has it (Windows
// 11, and 10 with the updates of 2022; it gives SYSTEM a folder of its own), else GetTempPathW.
auto reported_temp_path() {
    using TempPathCall = DWORD(WINAPI*)(DWORD, LPWSTR);
    static const TempPathCall call = [] {
        const auto found = reinterpret_cast<TempPathCall>(reinterpret_cast<void (*)()>(
            ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
        return found != nullptr ? found : &::GetTempPathW;
    }();
    return call;
}

}  // namespace

std::filesystem::path temporary_folder() {
    if (auto reported = whole_text(reported_temp_path())) return *reported;
    // Where the call refuses a folder longer than MAX_PATH (Wine's does), the folder is still the
    // one TMP, else TEMP, names, as Windows reads them.
    for (const wchar_t* name : {L"TMP", L"TEMP"}) {
        const auto value = whole_text([name](DWORD size, wchar_t* buffer) {
            return ::GetEnvironmentVariableW(name, buffer, size);
        });
        if (!value) continue;
        auto full = whole_text([&value](DWORD size, wchar_t* buffer) {
            return ::GetFullPathNameW(value->c_str(), size, buffer, nullptr);
        });
        if (!full) continue;
        if (!full->ends_with(L'\\')) full->push_back(L'\\');
        return std::filesystem::path(*full);
    }
    return std::filesystem::path(L"C:\\Windows\\Temp");
}

Expected<std::filesystem::path> save_installer(const std::filesystem::path& folder,
                                               const std::string& name, std::string_view bytes) {
    const std::filesystem::path target = folder / name;
    // CREATE_NEW under a fresh name: a file or link that is there already is never written to.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const std::filesystem::path temp =
        folder / ("." + name + "." + std::to_string(random() % 1'000'000'000));
    const HANDLE raw = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE) return Failure{system_error(::GetLastError())};
    NewFile file(temp);
    {
        const UniqueHandle handle(raw);
        while (!bytes.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD written = 0;
            if (!::WriteFile(raw, bytes.data(), chunk, &written, nullptr)) {
                return Failure{system_error(::GetLastError())};
            }
            bytes.remove_prefix(written);
        }
    }
    if (!::MoveFileExW(file.path().c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return Failure{system_error(::GetLastError())};
    }
    file.keep();
    return target;
}

Expected<bool> start_installer(const std::filesystem::path& program) {
    // Through the shell: a setup program asks for administrator rights in its manifest, which
    // CreateProcessW refuses (error 740) where the shell raises the consent prompt. The shell may
    // hand the start to COM objects, so this thread has COM for the call.
    const HRESULT com =
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW start{};
    start.cbSize = sizeof start;
    // Done before the call returns, as the process ends right after; our own failure text, no box
    // of the shell's.
    start.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    start.lpVerb = L"open";
    // The program is this path, never one sought elsewhere.
    const std::wstring file = program.wstring();
    start.lpFile = file.c_str();
    start.lpParameters = L"/S /RUN";
    start.nShow = SW_SHOWNORMAL;
    const bool started = ::ShellExecuteExW(&start) != FALSE;
    const DWORD error = ::GetLastError();
    if (SUCCEEDED(com)) ::CoUninitialize();
    if (!started) return Failure{system_error(error)};
    return true;
}

}  // namespace brisko
