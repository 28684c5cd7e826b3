// Windows: RustDesk or AnyDesk as installed under Program Files; otherwise the maker's service
// offers AnyDesk, kept as a signed copy in the data folder.

#include "common/private_folder_win.h"
#include "support/process.h"
#include "support/program_files_win.h"
#include "support/remote_help.h"
#include "support/rustdesk_files.h"

namespace brisko {

RemoteHelpSystem this_system_remote_help() {
    RemoteHelpSystem system;
    system.find_rustdesk = [] { return find_rustdesk_exe(); };
    system.find_anydesk = [] {
        return find_under_program_files({L"ProgramFiles(x86)", L"ProgramFiles", L"ProgramW6432"},
                                        std::filesystem::path(L"AnyDesk") / L"AnyDesk.exe");
    };
    system.start = [](const std::filesystem::path& program) { return start_detached(program); };
    system.offers_download = true;
    // The kept copy is started only when no other account can change it before it starts.
    system.verify_signature = [](const std::filesystem::path& program) {
        return only_ours(program) && authenticode_signed(program);
    };
    return system;
}

}  // namespace brisko
