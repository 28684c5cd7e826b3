// Writing and starting the installer on Windows.

#include <windows.h>

#include <algorithm>
#include <memory>
#include <random>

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

}  // namespace

std::filesystem::path temporary_folder() {
    wchar_t buffer[MAX_PATH + 2];
    const DWORD length = ::GetTempPathW(MAX_PATH + 2, buffer);
    if (length == 0 || length > MAX_PATH + 1) return std::filesystem::path(L"C:\\Windows\\Temp");
    return std::filesystem::path(std::wstring(buffer, length));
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
    // The program is this path, never one sought elsewhere; the line quotes it for the
    // installer's own reading of its arguments.
    std::wstring command_line = L"\"" + program.wstring() + L"\" /S /RUN";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process)) {
        return Failure{system_error(::GetLastError())};
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

}  // namespace brisko
