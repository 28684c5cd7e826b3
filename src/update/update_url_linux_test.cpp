#include <gtest/gtest.h>

#include "native/scoped_env.h"
#include "update/update_url.h"

namespace brisko {
namespace {

// An empty value counts as set. (The Windows C library drops a variable set to "", so a test
// there cannot make one.)
TEST(UpdateBaseUrl, AnEmptyVariableCountsAsSet) {
    testing::ScopedEnv set(testing::ScopedEnv::Changes{{"BRISKO_POS_UPDATE_URL", ""}});
    EXPECT_EQ(update_base_url(), "");
}

}  // namespace
}  // namespace brisko
