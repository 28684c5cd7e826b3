/*
 * Checks that two processes sharing one data folder rotate the log once per filling.
 */
#include "common/log_lock.h"

#include <gtest/gtest.h>

#include "tests/support/log_writers.h"

namespace brisko {
namespace {

TEST(LogLock, TwoProcessesRotateOncePerFilling) {
    // /proc/self/exe names this test binary, so the probe is looked up in its folder.
    testing::expect_two_processes_rotate_once_per_filling(
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "log_writer_probe");
}

}  // namespace
}  // namespace brisko
