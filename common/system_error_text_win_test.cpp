// Windows' error texts through the wide call, in whatever language the test runs under (the
// language itself is tried in tests/wine_language_test.cpp).

#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>

#include "common/system_error_text.h"
#include "common/utf8.h"

namespace brisko {
namespace {

// The codes' texts are UTF-8 without the message's line end or closing full stop, the error codes
// carry them, and the codes still compare with std::errc as the runtime's own system codes do.
TEST(WindowsSystemErrorText, WholeUtf8TextsInCodesThatCompareAsTheSystems) {
    const struct {
        int code;
        std::errc condition;
        bool equal;  // as the runtime's system category has it: the file errors, not Winsock's
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, std::errc::no_such_file_or_directory, true},
        {ERROR_ACCESS_DENIED, std::errc::permission_denied, true},
        {ERROR_ALREADY_EXISTS, std::errc::file_exists, true},
        {WSAECONNRESET, std::errc::connection_reset, false},
        {WSAECONNREFUSED, std::errc::connection_refused, false},
    };
    for (const auto& c : cases) {
        const std::string text = system_error_text(c.code);
        EXPECT_FALSE(text.empty()) << c.code;
        EXPECT_TRUE(is_valid_utf8(text)) << c.code;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << c.code << ": " << text;
        EXPECT_FALSE(text.ends_with('.') || text.ends_with(' ')) << c.code << ": " << text;

        const std::error_code code = system_error_code(c.code);
        EXPECT_EQ(code.message(), text) << c.code;
        EXPECT_EQ(code.value(), c.code);
        EXPECT_EQ(code == c.condition, c.equal) << c.code;
    }
    EXPECT_EQ(system_error_text(0x2FFF'FFFF), "Unknown error code");
}

}  // namespace
}  // namespace brisko
