#include <gtest/gtest.h>

#include <string>

#include "common/file_io.h"
#include "opi/network/child_process.h"
#include "support/touch_keyboard.h"
#include "tests/support/temp_data_dir.h"

namespace brisko {
namespace {

// The value is written by `reg add` and read back with `reg query`: set, and set again without
// a question or a log line.
TEST(TouchKeyboardWindows, RegAddSetsTheValueReadBackByRegQuery) {
    testing::TempDataDir dir;
    run_child({"reg", "delete", "HKCU\\SOFTWARE\\Microsoft\\TabletTip\\1.7", "/v",
               "EnableDesktopModeAutoInvoke", "/f"});
    for (int time = 0; time < 2; ++time) {
        enable_touch_keyboard();
        const auto query = run_child({"reg", "query", "HKCU\\SOFTWARE\\Microsoft\\TabletTip\\1.7",
                                      "/v", "EnableDesktopModeAutoInvoke"});
        ASSERT_TRUE(query) << query.error();
        EXPECT_EQ(query->exit_code, 0);
        EXPECT_NE(query->standard_output.find("EnableDesktopModeAutoInvoke"), std::string::npos);
        EXPECT_NE(query->standard_output.find("REG_DWORD"), std::string::npos);
        EXPECT_NE(query->standard_output.find("0x1"), std::string::npos) << query->standard_output;
    }
    EXPECT_EQ(read_file(dir.path() / "log.txt"), std::nullopt);
}

}  // namespace
}  // namespace brisko
