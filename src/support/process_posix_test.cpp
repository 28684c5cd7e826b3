#include "support/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "common/file_io.h"
#include "support/temp_data_dir.h"
#include "support/terminal_input.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

// Far above what any of these quick programs needs.
constexpr std::chrono::seconds kPatient{60};

fs::path script(const fs::path& folder, const std::string& name, const std::string& body,
                fs::perms mode = fs::perms::owner_all) {
    fs::create_directories(folder);
    const fs::path path = folder / name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, mode);
    return path;
}

TEST(Process, StartsWithoutWaitingOrAShell) {
    const testing::TempDataDir dir;
    const fs::path seen = dir.path() / "seen";
    // Waits for a file before it answers, so a start that waited would never return.
    const fs::path tool =
        script(dir.path(), "tool",
               "while [ ! -e '" + (dir.path() / "go").string() +
                   "' ]; do sleep 0.05; done\nprintf '%s|' \"$@\" > '" + seen.string() + "'\n");
    EXPECT_EQ(start_detached(tool, {"a b", "$HOME", ";x"}), std::nullopt);
    std::ofstream(dir.path() / "go") << "";
    for (int i = 0; i < 200 && !fs::exists(seen); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(read_file(seen), "a b|$HOME|;x|");

    EXPECT_NE(start_detached(dir.path() / "missing"), std::nullopt);
}

// A tool outlives the shell: it must not keep the shell's sockets (and so its ports) open, nor
// read the terminal the shell was started from.
TEST(Process, StartedProgramsGetNoneOfOurFilesBeyondTheStandardStreams) {
    const testing::TempDataDir dir;
    const testing::TerminalInput terminal;
    ASSERT_TRUE(terminal.ready());
    const int inherited = ::open(dir.path().c_str(), O_RDONLY);  // not close-on-exec
    ASSERT_GE(inherited, 3);
    const fs::path seen = dir.path() / "seen";
    const std::string open_fd = "[ -e /proc/$$/fd/" + std::to_string(inherited) + " ]";
    const fs::path tool = script(
        dir.path(), "tool",
        "{ if " + open_fd + "; then echo open; fi; readlink /proc/$$/fd/0; } > '" + seen.string() +
            ".tmp'\nmv '" + seen.string() + ".tmp' '" + seen.string() + "'\n");
    EXPECT_EQ(start_detached(tool), std::nullopt);
    for (int i = 0; i < 200 && !fs::exists(seen); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_EQ(read_file(seen), "/dev/null\n");

    const fs::path quiet =
        script(dir.path(), "quiet", "if " + open_fd + "; then exit 7; fi\nexit 1\n");
    EXPECT_EQ(run_quietly(quiet.string(), {}, kPatient), 1);
    ::close(inherited);
}

TEST(Process, RunsQuietlyAndGivesTheExitCode) {
    const testing::TempDataDir dir;
    const fs::path ok = script(dir.path(), "ok", "echo out; echo err >&2; exit 0\n");
    const fs::path fails = script(dir.path(), "fails", "exit 3\n");
    EXPECT_EQ(run_quietly(ok.string(), {}, kPatient), 0);
    EXPECT_EQ(run_quietly(fails.string(), {}, kPatient), 3);
    EXPECT_EQ(run_quietly((dir.path() / "missing").string(), {}, kPatient), std::nullopt);
    EXPECT_EQ(run_quietly("brisko-no-such-program", {}, kPatient), std::nullopt);
}

// A program that never ends is ended at the limit, counts as failed and leaves no process.
TEST(Process, RunsQuietlyNoLongerThanTheLimit) {
    const testing::TempDataDir dir;
    const fs::path pid_file = dir.path() / "pid";
    const fs::path hangs =
        script(dir.path(), "hangs", "echo $$ > '" + pid_file.string() + "'\nexec sleep 600\n");
    EXPECT_EQ(run_quietly(hangs.string(), {}, std::chrono::milliseconds(300)), std::nullopt);
    const pid_t pid = std::stoi(read_file(pid_file).value_or("0"));
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid, 0), 0);  // ended and collected
}

}  // namespace
}  // namespace brisko
