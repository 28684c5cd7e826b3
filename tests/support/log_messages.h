#pragma once

// Test support: the messages of the log file in a data folder, without their time stamps.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace brisko::testing {

inline std::vector<std::string> log_messages(const std::filesystem::path& data_dir) {
    constexpr std::size_t kStampLength = 22;  // "YYYY-mm-dd HH:MM:SS - "
    std::vector<std::string> messages;
    std::ifstream in(data_dir / "log.txt");
    for (std::string line; std::getline(in, line);) {
        messages.push_back(line.size() >= kStampLength ? line.substr(kStampLength) : line);
    }
    return messages;
}

}  // namespace brisko::testing
