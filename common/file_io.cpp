/*
 * Reads a whole file in binary through an ifstream, and returns nothing when it cannot be opened
 * or a read fails.
 */
#include "common/file_io.h"

#include <fstream>
#include <iterator>

namespace brisko {

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace brisko
