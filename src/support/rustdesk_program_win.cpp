// Windows: RustDesk as its installer puts it, under the 64-bit Program Files folder first.

#include "support/program_files_win.h"
#include "support/rustdesk_files.h"

namespace brisko {

std::optional<std::filesystem::path> find_rustdesk_exe() {
    return find_under_program_files({L"ProgramW6432", L"ProgramFiles"},
                                    std::filesystem::path(L"RustDesk") / L"rustdesk.exe");
}

}  // namespace brisko
