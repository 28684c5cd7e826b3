#include "common/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "common/data_dir.h"
#include "common/file_io.h"
#include "common/log_callback.h"
#include "tests/support/temp_data_dir.h"

namespace brisko {
namespace {

TEST(Log, LineForm) {
    ::setenv("TZ", "Europe/Amsterdam", 1);
    ::tzset();
    std::tm local{};
    local.tm_year = 2026 - 1900, local.tm_mon = 2, local.tm_mday = 2;
    local.tm_hour = 9, local.tm_min = 5, local.tm_sec = 3, local.tm_isdst = -1;
    EXPECT_EQ(format_log_line(std::mktime(&local), "Kassa geopend."),
              "2026-03-02 09:05:03 - Kassa geopend.\n");
    EXPECT_EQ(format_log_line(std::mktime(&local), "a\nb"), "2026-03-02 09:05:03 - a\nb\n");
}

TEST(Log, CreatesTheFolderOnFirstLine) {
    testing::TempDataDir dir;
    ::setenv("BRISKO_DATA_DIR", (dir.path() / "x/y").c_str(), 1);
    log_to_file()("eerste regel");
    const auto text = read_file(dir.path() / "x/y/log.txt");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->ends_with(" - eerste regel\n")) << *text;
}

TEST(Log, RotatesOnlyAboveFiveMebibytes) {
    testing::TempDataDir dir;
    const auto log = dir.path() / "log.txt";
    const auto old = dir.path() / "log.oud.txt";
    std::ofstream(old) << "oudste";
    std::ofstream(log, std::ios::binary) << std::string(kLogRotateBytes, 'a');

    write_log("blijft");  // exactly 5 MiB: appended
    EXPECT_GT(std::filesystem::file_size(log), kLogRotateBytes);
    EXPECT_EQ(read_file(old), "oudste");

    write_log("nieuw");  // now longer: rotated first
    const auto fresh = read_file(log);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->ends_with(" - nieuw\n"));
    EXPECT_EQ(std::count(fresh->begin(), fresh->end(), '\n'), 1);
    const auto rotated = read_file(old, 2 * kLogRotateBytes);
    ASSERT_TRUE(rotated);
    EXPECT_TRUE(rotated->ends_with(" - blijft\n"));
}

TEST(Log, ManyThreadsWriteWholeLines) {
    testing::TempDataDir dir;
    constexpr int kThreads = 16;
    constexpr int kLines = 200;
    const std::string filler(300, 'x');
    {
        // The callback outlives the threads that call it: they join before it is destroyed.
        const LogCallback log = log_to_file();
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                std::string line = "t";
                line += std::to_string(t);
                line += ' ';
                line += filler;
                for (int i = 0; i < kLines; ++i) log(line);
            });
        }
    }
    std::istringstream in(*read_file(dir.path() / "log.txt"));
    std::map<std::string, int> per_thread;
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        // "YYYY-mm-dd HH:MM:SS - tN xxx…": a torn line breaks the stamp or the filler.
        ASSERT_EQ(line.substr(19, 4), " - t") << line;
        ASSERT_TRUE(line.ends_with(" " + filler)) << line;
        ASSERT_EQ(line.find(" - ", 22), std::string::npos) << line;
        ++per_thread[line.substr(22, line.find(' ', 22) - 22)];
    }
    EXPECT_EQ(lines, kThreads * kLines);
    for (const auto& [thread, count] : per_thread) EXPECT_EQ(count, kLines) << thread;
}

}  // namespace
}  // namespace brisko
