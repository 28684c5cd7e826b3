// Linux: the tools as the PATH finds them. The maker's service offers Windows programs only, so
// nothing is downloaded here.

#include "common/program_search.h"
#include "support/process.h"
#include "support/remote_help.h"
#include "support/rustdesk_files.h"

namespace brisko {

RemoteHelpSystem this_system_remote_help() {
    RemoteHelpSystem system;
    system.find_rustdesk = [] { return find_rustdesk_exe(); };
    system.find_anydesk = [] { return find_program("anydesk"); };
    system.start = [](const std::filesystem::path& program) { return start_detached(program); };
    return system;
}

}  // namespace brisko
