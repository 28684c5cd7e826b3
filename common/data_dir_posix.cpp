/*
 * Finds the POSIX data folder from the environment, looked up anew on each call, and creates it on
 * demand.
 */
#include <cstdlib>

#include "common/data_dir.h"
#include "common/utf8.h"

namespace brisko {

namespace {

// Treats a variable set to "" like an unset one.
const char* non_empty_env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

std::filesystem::path data_dir() {
    // Only BRISKO_DATA_DIR is taken even when empty, and then it names the current folder.
    if (const char* dir = std::getenv("BRISKO_DATA_DIR"); dir != nullptr && is_valid_utf8(dir)) {
        return std::filesystem::path(dir);
    }
    if (const char* xdg = non_empty_env("XDG_DATA_HOME")) {
        return std::filesystem::path(xdg) / "brisko-pos";
    }
    const char* home = non_empty_env("HOME");
    // Without HOME the path is relative: ./.local/share/brisko-pos.
    return std::filesystem::path(home != nullptr ? home : ".") / ".local/share/brisko-pos";
}

bool create_data_dir(std::error_code& error) {
    const auto dir = data_dir();
    error.clear();
    // An empty path names the current directory, which exists.
    if (dir.empty()) return true;
    std::filesystem::create_directories(dir, error);
    return !error;
}

}  // namespace brisko
