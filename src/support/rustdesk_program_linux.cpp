// Linux: RustDesk is whatever `rustdesk` the PATH finds; there is no Program Files folder.

#include "common/program_search.h"
#include "support/rustdesk_files.h"

namespace brisko {

std::optional<std::filesystem::path> find_rustdesk_exe() {
    return find_program("rustdesk");
}

}  // namespace brisko
