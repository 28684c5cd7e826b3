/*
 * Checks the order in which data_dir picks its folder from the environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/data_dir.h"

namespace brisko {
namespace {

TEST(DataDir, Defaults) {
    ::unsetenv("BRISKO_DATA_DIR");
    ::setenv("XDG_DATA_HOME", "/xdg", 1);
    EXPECT_EQ(data_dir(), "/xdg/brisko-pos");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/home/kassa", 1);
    EXPECT_EQ(data_dir(), "/home/kassa/.local/share/brisko-pos");
    ::setenv("BRISKO_DATA_DIR", "", 1);
    // Set but empty, it wins over HOME and is returned unchanged.
    EXPECT_EQ(data_dir(), "");
    ::setenv("BRISKO_DATA_DIR", "rel/dir", 1);
    EXPECT_EQ(data_dir(), "rel/dir");
    ::setenv("BRISKO_DATA_DIR", "bad\xff", 1);
    // A value that is not valid UTF-8 is passed over for the HOME default.
    EXPECT_EQ(data_dir(), "/home/kassa/.local/share/brisko-pos");
    ::unsetenv("BRISKO_DATA_DIR");
}

}  // namespace
}  // namespace brisko
