/*
 * Tests the update check's main paths against the simulator. These are an up-to-date answer, a
 * newer version with or without notes in both modes and both languages, and a Yes that downloads,
 * saves and starts the installer and then ends the program. Each test starts the simulator with
 * the manifest it should serve, runs check() with the fixture's answers, and compares the recorded
 * boxes and the simulator's request log.
 */
#include "update/update_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/config.h"
#include "update/update_check_fixture.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;
using testing::kFailedTitle;
using testing::kManifest;
using testing::kRecorder;
using testing::question;
using testing::read_file;
using testing::ScopedEnv;
using testing::UpdateCheckTest;

TEST_F(UpdateCheckTest, UpToDateIsReportedOnlyWhenAsked) {
    start({"--update-version", "v2.0.16.1"});
    check(true);
    EXPECT_EQ(seen_.events,
              std::vector<std::string>{"info Updates|U gebruikt de nieuwste versie (2.0.16)."});
    EXPECT_EQ(seen_.running_during, std::vector<bool>{true});  // freed only after the box
    french_ = true;
    check(true);
    EXPECT_EQ(seen_.events.back(), "info Mises à jour|Vous utilisez la dernière version (2.0.16).");
    seen_.events.clear();
    check(false);
    EXPECT_TRUE(seen_.events.empty());
    EXPECT_EQ(request_kinds(), std::vector<std::string>(3, kManifest));
    // The manifest request carries a time parameter as its whole query.
    const auto query = sim_->requests().front()["query"].get<std::string>();
    EXPECT_TRUE(query.starts_with("t=")) << query;
    EXPECT_FALSE(UPDATE_RUNNING);
}

// A No ends the check silently. The suffix follows the notes: absent or null gives none, and empty
// gives the heading with nothing after it.
TEST_F(UpdateCheckTest, NewerAsksInBothModesWithItsNotes) {
    struct Case {
        std::vector<std::string> notes_args;
        std::string suffix;
    };
    const std::vector<Case> cases = {
        {{"--update-notes", "Sneller bonnen printen"}, "\n\nNieuw:\nSneller bonnen printen"},
        {{"--update-notes-null"}, ""},
        {{}, ""},
        {{"--update-notes", ""}, "\n\nNieuw:\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--update-version", "2.1.0 (beta)"};
        args.insert(args.end(), c.notes_args.begin(), c.notes_args.end());
        start(args);
        for (const bool interactive : {true, false}) {
            seen_.events.clear();
            check(interactive);
            // No: nothing is downloaded and nothing more is said.
            EXPECT_EQ(seen_.events, std::vector<std::string>{question("2.1.0 (beta)", c.suffix)});
        }
        // Two checks per case, each fetching only the manifest; the empty folder shows nothing was
        // saved.
        EXPECT_EQ(request_kinds(), std::vector<std::string>(2, kManifest));
        EXPECT_TRUE(fs::is_empty(tmp_));
        TearDown();
    }
}

// The French question still carries the Dutch notes heading, since that heading is not chosen per
// language.
TEST_F(UpdateCheckTest, EmptyNotesKeepTheirHeadingInFrench) {
    start({"--update-version", "2.1.0", "--update-notes", ""});
    french_ = true;
    check(false);
    ASSERT_EQ(seen_.events.size(), 1u);
    EXPECT_EQ(seen_.events[0],
              "question Nouvelle version|Une nouvelle version de Brisko POS est disponible : 2.1.0 "
              "(vous avez 2.0.16).\n\nNieuw:\n\n\nMettre à jour maintenant ? La caisse se ferme "
              "une dizaine de secondes puis redémarre automatiquement.");
}

// Yes on an automatic check: the installer is saved from the version without spaces or brackets,
// made owner-only 0700, started with /S /RUN, and the program is asked to end.
TEST_F(UpdateCheckTest, YesDownloadsVerifiesStartsTheInstallerAndEndsTheProgram) {
    start({"--update-version", "2.1.0 (beta)", "--update-notes", "x"});
    answer_yes_ = true;
    check(false);
    EXPECT_EQ(seen_.events,
              (std::vector<std::string>{question("2.1.0 (beta)", "\n\nNieuw:\nx"), "exit"}));
    EXPECT_EQ(seen_.running_during, (std::vector<bool>{true, true}));
    EXPECT_FALSE(UPDATE_RUNNING);
    EXPECT_EQ(seen_.owner_lookups, 1);
    EXPECT_EQ(seen_.payment_questions, 1);

    const fs::path program = installed("Brisko-POS-Setup-2.1.0beta.exe");
    EXPECT_EQ(read_file(program), kRecorder);
    struct stat info {};
    ASSERT_EQ(::stat(program.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const fs::path args = program.string() + ".args";
    // The installer runs on its own, so its argument file is polled for up to 5 s.
    for (int i = 0; i < 500 && read_file(args).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(read_file(args), "/S\n/RUN\n");
    EXPECT_EQ(
        request_kinds(),
        (std::vector<std::string>{
            kManifest, "update-download /downloads/brisko-pos/Brisko-POS-Setup-2.1.0beta.exe"}));
}

// Each failure: the warning box with its detail when asked for, silence otherwise, also after a
// Yes; never a log line, never an installer started.

}  // namespace
}  // namespace brisko
