#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>

#include <string>

#include "support/process.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The probe beside this test program (see tests/support/windows/handle_probe.cpp).
std::string probe() {
    wchar_t own[MAX_PATH];
    ::GetModuleFileNameW(nullptr, own, MAX_PATH);
    return (fs::path(own).parent_path() / "handle_probe.exe").string();
}

// Only the NUL device reaches the child, not every inheritable handle of the shell (a socket, a
// file, another child's pipe end).
TEST(ProcessWindows, RunQuietlyPassesNoHandleOfOursAlong) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE event = ::CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    const std::string value = std::to_string(reinterpret_cast<std::uintptr_t>(event));
    EXPECT_EQ(run_quietly(probe(), {value}, 60s), 0);
    ::CloseHandle(event);
}

// A command that never ends is ended at the limit and counts as failed.
TEST(ProcessWindows, RunQuietlyEndsAProgramStillRunningAtTheLimit) {
    EXPECT_EQ(run_quietly(probe(), {"hang"}, 300ms), std::nullopt);
    EXPECT_EQ(run_quietly(probe(), {}, 60s), 2);
}

}  // namespace
}  // namespace brisko
