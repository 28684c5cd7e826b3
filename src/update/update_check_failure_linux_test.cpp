// The failures whose texts are this system's own: the exec and file errors of Linux.

#include <gtest/gtest.h>

#include "update/update_check_fixture.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;
using testing::kFailedTitle;
using testing::question;
using testing::UpdateCheckTest;

TEST_F(UpdateCheckTest, AnInstallerThatCannotStartIsReported) {
    installer_ = std::string("MZ\x90\0\3", 5);
    start({"--update-version", "2.1.0"});
    answer_yes_ = true;
    for (const bool interactive : {true, false}) {
        seen_.events.clear();
        check(interactive);
        ASSERT_EQ(seen_.events.size(), interactive ? 2u : 1u);
        EXPECT_EQ(seen_.events[0], question("2.1.0", ""));
        if (interactive) {
            EXPECT_EQ(seen_.events[1],
                      std::string("warning ") + kFailedTitle +
                          "Installatieprogramma starten mislukt (Exec format error)");
        }
        EXPECT_FALSE(UPDATE_RUNNING);
    }
    EXPECT_FALSE(fs::exists(data_.path() / "log.txt"));
}

TEST_F(UpdateCheckTest, ASaveRefusalIsReported) {
    start({"--update-version", "2.1.0"});
    answer_yes_ = true;
    fs::remove(tmp_);  // the temporary folder is gone
    check(true);
    ASSERT_EQ(seen_.events.size(), 2u);
    EXPECT_EQ(seen_.events[1], std::string("warning ") + kFailedTitle +
                                   "Opslaan mislukt (No such file or directory)");
}

}  // namespace
}  // namespace brisko
