#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>

#include <string>

#include "common/data_dir.h"
#include "common/file_io.h"
#include "common/log.h"

namespace brisko {
namespace {

TEST(DataDir, WindowsDefaultsAndOverride) {
    ::unsetenv("BRISKO_DATA_DIR");
    EXPECT_EQ(data_dir(), std::filesystem::path(L"C:\\Brisko"));
    // Set but empty: used unchanged, the current folder.
    ::setenv("BRISKO_DATA_DIR", "", 1);
    EXPECT_EQ(data_dir(), std::filesystem::path());
    ::setenv("BRISKO_DATA_DIR", "rel\\dir", 1);
    EXPECT_EQ(data_dir(), std::filesystem::path(L"rel\\dir"));
    // Non-ASCII comes through whole, as the system's UTF-16 holds it.
    ::SetEnvironmentVariableW(L"BRISKO_DATA_DIR", L"C:\\Kassa\u00e9");
    EXPECT_EQ(data_dir(), std::filesystem::path(L"C:\\Kassa\u00e9"));
    // Not valid Unicode (an unpaired surrogate): the default.
    ::SetEnvironmentVariableW(L"BRISKO_DATA_DIR", L"C:\\bad\xd800x");
    EXPECT_EQ(data_dir(), std::filesystem::path(L"C:\\Brisko"));
    ::unsetenv("BRISKO_DATA_DIR");
}

}  // namespace
}  // namespace brisko
