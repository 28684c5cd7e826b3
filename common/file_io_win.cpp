#include <windows.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "common/file_io.h"
#include "common/private_access_win.h"
#include "common/system_error_text.h"

namespace brisko {

namespace {

std::error_code last_error() {
    return system_error_code(static_cast<int>(::GetLastError()));
}

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// Owns what CreateFileW returned; empty when it failed.
UniqueHandle owned_file(HANDLE handle) {
    return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// A name next to `path` that no other writer uses.
std::filesystem::path temporary_name(const std::filesystem::path& path) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return path.wstring() + L"." + std::to_wstring(random() % 1'000'000'000) + L".tmp";
}

// Writes the bytes into a new file of that name with the given security (none: the folder's
// inherited access list), then moves it over `path`. The access list goes along with the file.
std::error_code write_and_move(const std::filesystem::path& path, std::string_view bytes,
                               SECURITY_ATTRIBUTES* security) {
    const auto temp = temporary_name(path);
    UniqueHandle file = owned_file(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, security,
                                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return last_error();
    std::error_code error;
    while (!bytes.empty() && !error) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) error = last_error();
        bytes.remove_prefix(written);
    }
    if (!error && !::FlushFileBuffers(file.get())) error = last_error();
    file.reset();
    if (!error && !::MoveFileExW(temp.c_str(), path.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = last_error();
    }
    if (error) ::DeleteFileW(temp.c_str());
    return error;
}

}  // namespace

std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
    // Without backup semantics a folder does not open; the type check refuses pipes and devices.
    const UniqueHandle file = owned_file(::CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || ::GetFileType(file.get()) != FILE_TYPE_DISK) return std::nullopt;
    std::string bytes;
    char chunk[16384];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(file.get(), chunk, sizeof chunk, &n, nullptr)) return std::nullopt;
        if (n == 0) return bytes;
        if (bytes.size() + n > max_bytes) return std::nullopt;
        bytes.append(chunk, n);
    }
}

std::error_code replace_file(const std::filesystem::path& path, std::string_view bytes,
                             std::filesystem::perms) {
    return write_and_move(path, bytes, nullptr);
}

std::error_code replace_private_file(const std::filesystem::path& path, std::string_view bytes) {
    PrivateAccess access(PrivateAccess::Kind::file);
    if (!access.attributes()) return access.error();
    return write_and_move(path, bytes, access.attributes());
}

bool append_to_file(const std::filesystem::path& path, std::string_view bytes) {
    // Wine appends by seeking to the end and then writing, so two threads of this process can
    // land on the same offset; one append at a time keeps every line whole there too.
    static std::mutex one_append_at_a_time;
    const std::lock_guard lock(one_append_at_a_time);
    // Append-only access makes every write land at the end, also with other writers at work;
    // sharing delete lets the log be rotated while a line is being written.
    const UniqueHandle file = owned_file(::CreateFileW(
        path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    return ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                       nullptr) &&
           written == bytes.size();
}

std::tm local_time(std::time_t when) {
    std::tm local{};
    localtime_s(&local, &when);
    return local;
}

}  // namespace brisko
