#include "common/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "common/data_dir.h"
#include "common/file_io.h"
#include "common/log_callback.h"
#include "common/log_lock.h"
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

// Threads that log at once around the size bound rotate the log once per filling: log.oud.txt
// always holds a whole full log, never the few lines of a fresh one moved over it.
TEST(Log, RotationsUnderManyThreadsKeepTheFullPreviousLog) {
    testing::TempDataDir dir;
    const auto old = dir.path() / "log.oud.txt";
    constexpr int kThreads = 12;
    constexpr std::uintmax_t kWritten = kLogRotateBytes * 7 / 2;  // three rotations and a half
    const std::string filler(1000, 'x');
    const int lines_per_thread = static_cast<int>(kWritten / (filler.size() + 40) / kThreads);
    std::atomic<std::uintmax_t> smallest_old{UINTMAX_MAX};
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < lines_per_thread; ++i) {
                    write_log("t" + std::to_string(t) + " " + std::to_string(i) + " " + filler);
                    std::error_code missing;
                    const auto size = std::filesystem::file_size(old, missing);
                    if (missing) continue;
                    auto seen = smallest_old.load();
                    while (size < seen && !smallest_old.compare_exchange_weak(seen, size)) {
                    }
                }
            });
        }
    }
    ASSERT_NE(smallest_old.load(), UINTMAX_MAX) << "no rotation happened";
    EXPECT_GT(smallest_old.load(), kLogRotateBytes);

    // The two files hold, for each thread that wrote since the rotation before the last one, an
    // unbroken run of its last lines.
    std::map<int, std::vector<int>> per_thread;
    for (const auto& file : {old, dir.path() / "log.txt"}) {
        std::istringstream in(*read_file(file, 2 * kLogRotateBytes));
        for (std::string line; std::getline(in, line);) {
            ASSERT_TRUE(line.ends_with(filler)) << line.substr(0, 60);
            std::istringstream fields(line.substr(22));
            std::string thread;
            int number = -1;
            fields >> thread >> number;
            per_thread[std::stoi(thread.substr(1))].push_back(number);
        }
    }
    ASSERT_FALSE(per_thread.empty());
    for (auto& [thread, numbers] : per_thread) {
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers.back(), lines_per_thread - 1) << thread;
        EXPECT_EQ(numbers.back() - numbers.front() + 1, static_cast<int>(numbers.size()))
            << "lines of thread " << thread << " are missing";
    }
}

// The rotation takes the lock file's lock, which orders it among processes and threads alike. A
// lock held elsewhere for longer than a rotation takes leaves the rotation to a later line and
// loses no line; without a lock file the log rotates all the same.
TEST(Log, RotationAndTheLockFile) {
    enum class Lock { kFree, kHeldElsewhere, kCannotBeOpened };
    struct Case {
        std::string name;
        Lock lock;
        bool rotated;
    };
    const Case cases[] = {{"free", Lock::kFree, true},
                          {"held elsewhere", Lock::kHeldElsewhere, false},
                          {"cannot be opened", Lock::kCannotBeOpened, true}};
    for (const auto& c : cases) {
        testing::TempDataDir dir;
        const auto log = dir.path() / "log.txt";
        std::ofstream(log, std::ios::binary) << std::string(kLogRotateBytes + 1, 'a');
        const auto slot = dir.path() / "log.slot";
        std::optional<LogLock> held =
            c.lock == Lock::kHeldElsewhere ? LogLock::open(slot) : std::nullopt;
        if (c.lock == Lock::kHeldElsewhere) {
            ASSERT_TRUE(held && held->try_lock()) << c.name;
            auto second = LogLock::open(slot);
            ASSERT_TRUE(second) << c.name;
            EXPECT_FALSE(second->try_lock()) << c.name;  // even within one process
        } else if (c.lock == Lock::kCannotBeOpened) {
            std::filesystem::create_directory(slot);
            EXPECT_FALSE(LogLock::open(slot)) << c.name;
        }

        write_log("regel");
        const auto text = read_file(log, 2 * kLogRotateBytes);
        ASSERT_TRUE(text) << c.name;
        EXPECT_TRUE(text->ends_with(" - regel\n")) << c.name;
        EXPECT_EQ(text->size() < kLogRotateBytes, c.rotated) << c.name;
        EXPECT_EQ(std::filesystem::exists(dir.path() / "log.oud.txt"), c.rotated) << c.name;

        held.reset();  // once free, the next line rotates
        write_log("daarna");
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "log.oud.txt")) << c.name;
        EXPECT_LT(std::filesystem::file_size(log), kLogRotateBytes) << c.name;
    }
}

}  // namespace
}  // namespace brisko
