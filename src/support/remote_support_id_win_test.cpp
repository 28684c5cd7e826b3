/*
 * Checks that on Windows the AnyDesk files are listed ProgramData first, then the 32-bit Program
 * Files folder.
 */
#include <gtest/gtest.h>

#include "support/remote_support_id.h"

namespace brisko {
namespace {

TEST(AnyDeskConfigFiles, TheTwoOfThisSystemInOrder) {
    EXPECT_EQ(anydesk_config_files(), (std::vector<std::filesystem::path>{
                                          L"C:\\ProgramData\\AnyDesk\\system.conf",
                                          L"C:\\Program Files (x86)\\AnyDesk\\system.conf"}));
}

}  // namespace
}  // namespace brisko
