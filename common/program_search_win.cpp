/*
 * Searches for a program by name on Windows. PATH is split on semicolons and turned into wide
 * text, and the extra folders follow it. In each absolute folder the bare name is tried before the
 * name with ".exe", and any regular file counts as a program. program_to_start leaves a name with
 * a slash, backslash or colon to the caller.
 */
#include <windows.h>

#include "common/program_search.h"
#include "common/wide_text.h"

namespace brisko {

namespace {

bool names_a_folder(std::string_view program) {
    // The colon also catches drive-relative names such as "C:tool", not only "C:\tool".
    return program.find_first_of("/\\:") != std::string_view::npos;
}

bool is_program(const std::filesystem::path& file) {
    std::error_code error;
    // The overload that takes an error code keeps an unreadable entry from throwing; such an entry
    // then counts as no file.
    return std::filesystem::is_regular_file(file, error);
}

}  // namespace

std::optional<std::filesystem::path> find_on_path(
    std::string_view name, std::string_view search_path,
    const std::vector<std::filesystem::path>& extra_dirs) {
    if (name.empty() || name == "." || name == ".." || names_a_folder(name)) return std::nullopt;
    std::vector<std::filesystem::path> folders;
    while (true) {
        const std::size_t semicolon = search_path.find(';');
        folders.emplace_back(to_wide(search_path.substr(0, semicolon)));
        if (semicolon == std::string_view::npos) break;
        search_path.remove_prefix(semicolon + 1);
    }
    folders.insert(folders.end(), extra_dirs.begin(), extra_dirs.end());
    const std::wstring file = to_wide(name);
    for (const auto& folder : folders) {
        // "C:\Tools" only: not "Tools", ".", "\Tools" (the current drive) or "C:Tools".
        if (!folder.is_absolute()) continue;
        // For "tool" in C:\Tools this tries C:\Tools\tool and then C:\Tools\tool.exe; a name that
        // already ends in ".exe" is found by the first try.
        for (const wchar_t* suffix : {L"", L".exe"}) {
            const std::filesystem::path candidate = folder / (file + suffix);
            if (is_program(candidate)) return candidate;
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> find_program(
    std::string_view name, const std::vector<std::filesystem::path>& extra_dirs) {
    const wchar_t* path = ::_wgetenv(L"PATH");
    // PATH is read through the wide call and converted to the narrow text that find_on_path takes.
    return find_on_path(name, path != nullptr ? from_wide(path) : std::string(), extra_dirs);
}

std::optional<std::filesystem::path> program_to_start(std::string_view program) {
    if (names_a_folder(program)) return std::filesystem::path(to_wide(program));
    return find_program(program);
}

}  // namespace brisko
