#include "common/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace brisko {
namespace {

// Letters outside the Windows code page (ł) and outside ASCII (é, ô) come through as UTF-8, at
// any length; an empty value is a value, an unset variable is none.
TEST(Environment, ValuesAsUtf8) {
    const std::string long_path =
        "C:\\Users\\Pawe\xC5\x82\\" + std::string(300, 'x') + "\\J\xC3\xA9r\xC3\xB4me";
    const std::optional<std::string> cases[] = {
        "C:\\Users\\J\xC3\xA9r\xC3\xB4me\\AppData\\Roaming",
        "C:\\Users\\Pawe\xC5\x82\\AppData\\Roaming",
        long_path,
        "",
        std::nullopt,
    };
    for (const auto& value : cases) {
        if (value) {
            ASSERT_EQ(::setenv("BRISKO_TEST_VALUE", value->c_str(), 1), 0);
        } else {
            ::unsetenv("BRISKO_TEST_VALUE");
        }
        EXPECT_EQ(environment_value("BRISKO_TEST_VALUE"), value) << value.value_or("(unset)");
    }
    ::unsetenv("BRISKO_TEST_VALUE");
}

}  // namespace
}  // namespace brisko
