/*
 * Runs the two-process rotation check against the probe that lies beside this test executable.
 */
#include "common/log_lock.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "tests/support/log_writers.h"

namespace brisko {
namespace {

TEST(LogLock, TwoProcessesRotateOncePerFilling) {
    // A null module handle asks for this executable's own path.
    wchar_t own[MAX_PATH] = L"";
    ::GetModuleFileNameW(nullptr, own, MAX_PATH);
    testing::expect_two_processes_rotate_once_per_filling(std::filesystem::path(own).parent_path() /
                                                          "log_writer_probe.exe");
}

}  // namespace
}  // namespace brisko
