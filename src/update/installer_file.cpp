/*
 * Builds the installer's file name from a version, keeping only dots and ASCII letters and digits.
 */
#include "update/installer_file.h"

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

}  // namespace brisko
