#include <windows.h>

#include "common/data_dir.h"
#include "common/environment_win.h"
#include "common/private_access_win.h"

namespace brisko {

namespace {

constexpr const wchar_t* kDefaultDataDir = L"C:\\Brisko";

}  // namespace

std::filesystem::path data_dir() {
    if (auto dir = environment_value_wide(L"BRISKO_DATA_DIR")) return std::filesystem::path(*dir);
    return std::filesystem::path(kDefaultDataDir);
}

bool create_data_dir(std::error_code& error) {
    std::filesystem::path dir = data_dir();
    error.clear();
    // An empty path names the current directory, which exists.
    if (dir.empty()) return true;
    if (!dir.has_filename()) dir = dir.parent_path();  // "C:\Brisko\"
    // A folder that is there keeps the list it has: made by an installer or by hand, it is theirs.
    if (std::filesystem::is_directory(dir, error)) return true;
    error.clear();
    if (dir.has_parent_path()) {
        std::filesystem::create_directories(dir.parent_path(), error);
        if (error) return false;
    }
    // Made here: the scripts and programs that are later run elevated from it, and the copy of
    // AnyDesk, are written into it, so no other account may change what it holds. The list of
    // "C:\" would let every signed-in account do that.
    PrivateAccess access(PrivateAccess::Kind::folder);
    if (!access.attributes()) {
        error = access.error();
        return false;
    }
    if (!::CreateDirectoryW(dir.c_str(), access.attributes())) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_ALREADY_EXISTS && std::filesystem::is_directory(dir, error)) return true;
        error = std::error_code(static_cast<int>(code), std::system_category());
        return false;
    }
    return true;
}

}  // namespace brisko
