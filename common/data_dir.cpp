#include "common/data_dir.h"

namespace brisko {

bool create_data_dir(std::error_code& error) {
    const auto dir = data_dir();
    error.clear();
    // An empty path names the current directory, which exists.
    if (dir.empty()) return true;
    std::filesystem::create_directories(dir, error);
    return !error;
}

}  // namespace brisko
