// The shell tests' main: the application object that the tests share ends here, before the
// process's exit, and takes the browser engine down with it.

#include <gtest/gtest.h>

#include "src/native/test_application.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    brisko::testing::end_test_application();
    return result;
}
