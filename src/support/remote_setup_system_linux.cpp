// Linux: the set-up script is a Windows script and the maker's service offers Windows programs
// only, so nothing is downloaded or run here; the log says so once.

#include <mutex>

#include "common/log.h"
#include "support/remote_setup.h"
#include "support/rustdesk_files.h"

namespace brisko {

RemoteSetupSystem this_system_remote_setup() {
    RemoteSetupSystem system;
    system.supported = false;
    system.note_unsupported = [] {
        static std::once_flag once;
        std::call_once(once, [] { write_log(kNotOnThisSystem); });
    };
    system.find_program = [] { return find_rustdesk_exe(); };
    return system;
}

}  // namespace brisko
