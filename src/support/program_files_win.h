#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>

// Programs under the Program Files folders that Windows' environment variables name.

namespace brisko {

// For each variable in order that is set (and valid Unicode): its value joined with `relative`;
// the first such path that exists (file or folder).
std::optional<std::filesystem::path> find_under_program_files(
    std::initializer_list<const wchar_t*> variables, const std::filesystem::path& relative);

// True only for a file that Windows reports as validly signed by a trusted publisher
// (WinVerifyTrust, generic Authenticode verify action, no user interface).
bool authenticode_signed(const std::filesystem::path& file);

}  // namespace brisko
