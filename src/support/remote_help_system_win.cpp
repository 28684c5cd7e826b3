// Windows: RustDesk or AnyDesk as installed under Program Files; otherwise the maker's service
// offers AnyDesk, kept as a signed copy in the data folder.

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
    system.verify_signature = authenticode_signed;
    return system;
}

}  // namespace brisko
