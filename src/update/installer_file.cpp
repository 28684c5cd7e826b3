#include "update/installer_file.h"

#include <cstdlib>

namespace brisko {

std::string installer_file_name(std::string_view version) {
    std::string name = "Brisko-POS-Setup-";
    for (const char c : version) {
        const bool keep =
            c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (keep) name += c;
    }
    return name + ".exe";
}

std::filesystem::path temporary_folder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? std::filesystem::path(folder) : "/tmp";
}

}  // namespace brisko
