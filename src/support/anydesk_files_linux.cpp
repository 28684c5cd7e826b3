// Linux: AnyDesk keeps its id in one system-wide file.

#include "support/remote_support_id.h"

namespace brisko {

std::vector<std::filesystem::path> anydesk_config_files() {
    return {"/etc/anydesk/system.conf"};
}

}  // namespace brisko
