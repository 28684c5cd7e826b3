/*
 * Checks with_quiet_engine_log against a table of flag strings. Blank flags become the quiet
 * switch alone, and a level set with one or two dashes or with a separate value passes unchanged.
 * Lookalike switches get the quiet level added.
 */
#include "engine_log.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

TEST(EngineLog, KeptToFatalErrorsUnlessTheUserChoseALevel) {
    const struct {
        const char* flags;
        const char* passed;
    } cases[] = {
        {"", "--log-level=3"},
        {"  ", "--log-level=3"},
        {"--enable-logging", "--enable-logging --log-level=3"},
        {"--disable-gpu --log-level=0", "--disable-gpu --log-level=0"},
        {"-log-level=1 --x", "-log-level=1 --x"},
        {"--log-level 2", "--log-level 2"},
        // Other switches that only start alike are not a log level.
        {"--log-levels=0", "--log-levels=0 --log-level=3"},
        {"--vmodule=log-level=0", "--vmodule=log-level=0 --log-level=3"},
    };
    for (const auto& c : cases) {
        // Streaming c.flags names the failing case.
        EXPECT_EQ(with_quiet_engine_log(c.flags), QByteArray(c.passed)) << c.flags;
    }
}

}  // namespace
}  // namespace brisko
