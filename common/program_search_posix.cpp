/*
 * Searches for a program by name on POSIX. PATH is split on colons into folders, the extra folders
 * are appended, and the first absolute folder holding a regular file that this process may execute
 * wins. program_to_start passes a name containing a slash through unchanged and searches for any
 * other name.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "common/program_search.h"

namespace brisko {

namespace {

bool names_a_folder(std::string_view program) {
    return program.find('/') != std::string_view::npos;
}

bool is_program(const std::filesystem::path& file) {
    // stat follows symbolic links, so a link to an executable regular file counts; access checks
    // execute permission for the real user.
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(file.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::filesystem::path> find_on_path(
    std::string_view name, std::string_view search_path,
    const std::vector<std::filesystem::path>& extra_dirs) {
    // "." and ".." would join to a folder rather than a file, and a name with a slash is a
    // caller's path that is not searched for.
    if (name.empty() || name == "." || name == ".." || names_a_folder(name)) return std::nullopt;
    std::vector<std::filesystem::path> folders;
    // Each colon ends one entry, so "a::b" gives "a", "" and "b", and an empty PATH gives one
    // empty entry; empty entries are then dropped by the absolute check below.
    while (true) {
        const std::size_t colon = search_path.find(':');
        folders.emplace_back(search_path.substr(0, colon));
        if (colon == std::string_view::npos) break;
        search_path.remove_prefix(colon + 1);
    }
    folders.insert(folders.end(), extra_dirs.begin(), extra_dirs.end());
    for (const auto& folder : folders) {
        if (!folder.is_absolute()) continue;
        const std::filesystem::path candidate = folder / name;
        if (is_program(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> find_program(
    std::string_view name, const std::vector<std::filesystem::path>& extra_dirs) {
    const char* path = std::getenv("PATH");
    // An unset PATH leaves only the extra folders to search.
    return find_on_path(name, path != nullptr ? path : "", extra_dirs);
}

std::optional<std::filesystem::path> program_to_start(std::string_view program) {
    if (names_a_folder(program)) return std::filesystem::path(program);
    return find_program(program);
}

}  // namespace brisko
