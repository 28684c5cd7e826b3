// The update check's parts that are this system's own: the installer started as a Linux program,
// and the exec and file errors of Linux.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "update/update_check_fixture.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;
using testing::kFailedTitle;
using testing::kManifest;
using testing::kRecorder;
using testing::question;
using testing::read_file;
using testing::UpdateCheckTest;

// After a Yes, the automatic check saves the installer under a name made from the version with its
// spaces and brackets dropped. It gives the file mode 0700, runs it with /S and /RUN, then asks
// the program to end. Both boxes appear while UPDATE_RUNNING is still set.
TEST_F(UpdateCheckTest, YesDownloadsVerifiesStartsTheInstallerAndEndsTheProgram) {
    start({"--update-version", "2.1.0 (beta)", "--update-notes", "x"});
    answer_yes_ = true;
    check(false);
    EXPECT_EQ(seen_.events,
              (std::vector<std::string>{question("2.1.0 (beta)", "\n\nNieuw:\nx"), "exit"}));
    EXPECT_EQ(seen_.running_during, (std::vector<bool>{true, true}));
    EXPECT_FALSE(UPDATE_RUNNING);
    // One owner lookup and one payment test for the single check.
    EXPECT_EQ(seen_.owner_lookups, 1);
    EXPECT_EQ(seen_.payment_questions, 1);

    const fs::path program = installed("Brisko-POS-Setup-2.1.0beta.exe");
    EXPECT_EQ(read_file(program), kRecorder);
    struct stat info {};
    ASSERT_EQ(::stat(program.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const fs::path args = program.string() + ".args";
    // The installer runs on its own, so the test polls up to 500 × 10 ms for its argument file.
    for (int i = 0; i < 500 && read_file(args).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(read_file(args), "/S\n/RUN\n");
    EXPECT_EQ(
        request_kinds(),
        (std::vector<std::string>{
            kManifest, "update-download /downloads/brisko-pos/Brisko-POS-Setup-2.1.0beta.exe"}));
}

TEST_F(UpdateCheckTest, AnInstallerThatCannotStartIsReported) {
    // Five bytes this system cannot execute, so after a Yes the start fails with the Linux exec
    // error. Only the interactive run shows that error.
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
    // Without TMPDIR's folder, saving the downloaded installer fails with the file system's own
    // error, shown after the question.
    fs::remove(tmp_);  // the temporary folder is gone
    check(true);
    ASSERT_EQ(seen_.events.size(), 2u);
    EXPECT_EQ(seen_.events[1], std::string("warning ") + kFailedTitle +
                                   "Opslaan mislukt (No such file or directory)");
}

}  // namespace
}  // namespace brisko
