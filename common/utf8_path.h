#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace brisko {

// A path from UTF-8 text. Built from plain chars, a path on Windows reads them in the C
// library's locale, one letter per byte, so "Jérôme" would become "JÃ©rÃ´me"; as char8_t they
// are read as UTF-8 there, and taken unchanged elsewhere.
inline std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

}  // namespace brisko
