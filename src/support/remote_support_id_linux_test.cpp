#include <gtest/gtest.h>

#include "support/remote_support_id.h"

namespace brisko {
namespace {

TEST(AnyDeskConfigFiles, TheOneOfThisSystem) {
    EXPECT_EQ(anydesk_config_files(),
              std::vector<std::filesystem::path>{"/etc/anydesk/system.conf"});
}

}  // namespace
}  // namespace brisko
