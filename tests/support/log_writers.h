#pragma once

// Test support for the per-system tests of a log written by several processes at once
// (common/log_lock_posix_test.cpp, common/log_lock_win_test.cpp), which find the probe program.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>

#include "common/log.h"
#include "opi/network/child_process.h"
#include "tests/support/temp_data_dir.h"

namespace brisko::testing {

// Two processes (tests/probes/log_writer_probe.cpp) log lines of 1 KB at the same time, twenty
// fillings of the log together: log.oud.txt always holds a whole full log, never the few lines
// of a fresh log.txt moved over it by a second rotation.
inline void expect_two_processes_rotate_once_per_filling(const std::filesystem::path& probe) {
    TempDataDir dir;
    constexpr std::size_t kLineBytes = 1000;
    constexpr std::uintmax_t kWritten = kLogRotateBytes * 41 / 2;
    const std::string lines = std::to_string(kWritten / (kLineBytes + 30) / 2);
    const auto writer = [&](const std::string& label) {
        return std::async(std::launch::async, [&probe, &lines, label] {
            return run_child({probe.string(), label, lines, std::to_string(kLineBytes)});
        });
    };
    auto first = writer("a");
    auto second = writer("b");
    for (auto* process : {&first, &second}) {
        const auto outcome = process->get();
        ASSERT_TRUE(outcome) << outcome.error();
        ASSERT_EQ(outcome->exit_code, 0) << outcome->error_output;
        const long long smallest = std::stoll(outcome->standard_output);
        ASSERT_GE(smallest, 0) << "no rotation seen";
        EXPECT_GT(static_cast<std::uintmax_t>(smallest), kLogRotateBytes);
    }
    EXPECT_GT(std::filesystem::file_size(dir.path() / "log.oud.txt"), kLogRotateBytes);
}

}  // namespace brisko::testing
