#include <gtest/gtest.h>

#include "support/log_messages.h"
#include "support/remote_setup.h"
#include "support/rustdesk_files.h"
#include "support/temp_data_dir.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

// RustDesk is a Windows service: here the set-up says so once and counts no attempt.
TEST(RemoteSetupHere, ThisSystemStopsBeforeCountingAndSaysSoOnce) {
    const testing::TempDataDir data;
    RemoteSetupSettings settings;
    settings.api_base_url = "http://127.0.0.1:9";  // never asked
    ensure_rustdesk(settings);
    ensure_rustdesk(settings);
    EXPECT_EQ(testing::log_messages(data.path()),
              (std::vector<std::string>{std::string(kNotOnThisSystem)}));
    EXPECT_FALSE(fs::exists(rustdesk_attempt_path()));
    EXPECT_FALSE(fs::exists(rustdesk_script_path()));
}

}  // namespace
}  // namespace brisko
