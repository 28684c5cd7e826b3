#include "common/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "common/data_dir.h"
#include "common/log_callback.h"

namespace brisko {

namespace fs = std::filesystem;

std::string format_log_line(std::time_t when, std::string_view message) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line;
    line.reserve(n + 3 + message.size() + 1);
    line.append(stamp, n).append(" - ").append(message).push_back('\n');
    return line;
}

void write_log(std::string_view message) {
    std::error_code ignored;
    create_data_dir(ignored);
    const fs::path dir = data_dir();
    const fs::path log = dir / "log.txt";

    const auto size = fs::file_size(log, ignored);
    if (!ignored && size > kLogRotateBytes) fs::rename(log, dir / "log.oud.txt", ignored);

    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // One write per line: lines appended by several threads or processes at once stay whole.
    const std::string line = format_log_line(std::time(nullptr), message);
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

LogCallback log_to_file() {
    return LogCallback([](std::string_view message) { write_log(message); });
}

}  // namespace brisko
