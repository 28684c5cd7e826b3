// Windows: AnyDesk keeps its id in its system-wide configuration, at two fixed places.

#include "support/remote_support_id.h"

namespace brisko {

std::vector<std::filesystem::path> anydesk_config_files() {
    return {L"C:\\ProgramData\\AnyDesk\\system.conf",
            L"C:\\Program Files (x86)\\AnyDesk\\system.conf"};
}

}  // namespace brisko
