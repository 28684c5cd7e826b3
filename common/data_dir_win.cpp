#include <windows.h>

#include "common/data_dir.h"
#include "common/environment_win.h"
#include "common/private_access_win.h"
#include "common/private_folder_win.h"
#include "common/system_error_text.h"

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
    // A folder that is there may have been made by another account, or by an installer with the
    // list of "C:\", under which every signed-in account may change what it holds: it is used
    // only once no other account can.
    if (std::filesystem::is_directory(dir, error)) {
        error = keep_folder_private(dir);
        return !error;
    }
    error.clear();
    if (dir.has_parent_path()) {
        std::filesystem::create_directories(dir.parent_path(), error);
        if (error) return false;
    }
    // Made here: what later runs as administrator is written into it, and the copy of AnyDesk
    // started from it, so no other account may change what it holds. The list of "C:\" would
    // let every signed-in account do that.
    PrivateAccess access(PrivateAccess::Kind::folder);
    if (!access.attributes()) {
        error = access.error();
        return false;
    }
    if (!::CreateDirectoryW(dir.c_str(), access.attributes())) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_ALREADY_EXISTS && std::filesystem::is_directory(dir, error)) {
            error = keep_folder_private(dir);
            return !error;
        }
        error = system_error_code(static_cast<int>(code));
        return false;
    }
    return true;
}

}  // namespace brisko
