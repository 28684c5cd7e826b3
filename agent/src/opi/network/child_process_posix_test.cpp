#include "opi/network/child_process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/temp_data_dir.h"

namespace brisko {
namespace {

TEST(ChildProcess, HandsEveryArgumentOverAsItIs) {
    const std::vector<std::string> arguments{"two words", "say \"hi\"", "it's",    "$HOME",
                                             "*",         "",           "a;b|c &", "back\\slash"};
    std::vector<std::string> command{"printf", "[%s]\\n"};
    command.insert(command.end(), arguments.begin(), arguments.end());

    const auto outcome = run_child(command);

    ASSERT_TRUE(outcome) << outcome.error();
    std::string expected;
    for (const auto& argument : arguments) expected += "[" + argument + "]\n";
    EXPECT_EQ(outcome->standard_output, expected);
    EXPECT_EQ(outcome->error_output, "");
    EXPECT_EQ(outcome->exit_code, 0);
    EXPECT_EQ(outcome->signal, 0);
}

TEST(ChildProcess, KeepsTheTwoOutputsApartAndGivesTheExitCode) {
    const auto outcome = run_child({"sh", "-c", "printf out; printf 'err\\n' >&2; exit 3"});

    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->standard_output, "out");
    EXPECT_EQ(outcome->error_output, "err\n");
    EXPECT_EQ(outcome->exit_code, 3);
    EXPECT_EQ(outcome->signal, 0);
}

// Far more than a pipe holds, on both outputs at once and through the input: a runner that
// feeds or reads one channel after the other stalls here.
TEST(ChildProcess, MovesLargeAmountsThroughAllThreeChannelsAtOnce) {
    std::string input(3'000'000, '\0');
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 7 % 251);

    const auto outcome = run_child({"tee", "/dev/stderr"}, input);

    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_TRUE(outcome->standard_output == input);
    EXPECT_TRUE(outcome->error_output == input);
    EXPECT_EQ(outcome->exit_code, 0);
}

TEST(ChildProcess, SurvivesAChildThatLeavesItsInputUnread) {
    const auto outcome = run_child({"true"}, std::string(1'000'000, 'x'));

    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->exit_code, 0);
}

TEST(ChildProcess, ReportsTheSignalThatEndedTheChild) {
    const auto outcome = run_child({"sh", "-c", "kill -9 $$"});

    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->signal, 9);
}

TEST(ChildProcess, AProgramThatIsNotThereIsAFailureToStart) {
    const auto outcome = run_child({"brisko-no-such-program"});

    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "No such file or directory (os error 2)");
}

TEST(ChildProcess, LaysEnvironmentChangesOverThisProcesssEnvironment) {
    ::setenv("BRISKO_CHILD_KEPT", "kept", 1);
    ::setenv("BRISKO_CHILD_REPLACED", "old", 1);

    const auto outcome =
        run_child({"env"}, {}, {"BRISKO_CHILD_REPLACED=new", "BRISKO_CHILD_ADDED=added"});

    ::unsetenv("BRISKO_CHILD_KEPT");
    ::unsetenv("BRISKO_CHILD_REPLACED");
    ASSERT_TRUE(outcome) << outcome.error();
    // Every entry once: with two entries of one name, which one a program sees is up to it.
    std::multiset<std::string> ours;
    std::istringstream lines(outcome->standard_output);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("BRISKO_CHILD_")) ours.insert(line);
    }
    EXPECT_EQ(ours,
              (std::multiset<std::string>{"BRISKO_CHILD_ADDED=added", "BRISKO_CHILD_KEPT=kept",
                                          "BRISKO_CHILD_REPLACED=new"}));
}

TEST(ChildProgramSearch, FindsExecutableFilesInPathAndThenInTheExtraFolders) {
    testing::TempDataDir dir;
    const auto path_dir = dir.path() / "path";
    const auto extra_dir = dir.path() / "extra";
    std::filesystem::create_directories(path_dir);
    std::filesystem::create_directories(extra_dir);
    const auto make_file = [](const std::filesystem::path& file, mode_t mode) {
        std::ofstream(file) << "#!/bin/sh\n";
        ::chmod(file.c_str(), mode);
    };
    make_file(path_dir / "tool", 0755);
    make_file(extra_dir / "tool", 0755);
    make_file(extra_dir / "admin-tool", 0755);
    make_file(path_dir / "plain", 0644);
    std::filesystem::create_directories(path_dir / "folder");

    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", path_dir.c_str(), 1);
    const auto tool = find_program("tool", {extra_dir});
    const auto admin_tool = find_program("admin-tool", {extra_dir});
    const auto admin_tool_without_extra = find_program("admin-tool");
    const auto plain = find_program("plain", {extra_dir});
    const auto folder = find_program("folder", {extra_dir});
    ::setenv("PATH", saved.c_str(), 1);

    EXPECT_EQ(tool, path_dir / "tool");
    EXPECT_EQ(admin_tool, extra_dir / "admin-tool");
    EXPECT_EQ(admin_tool_without_extra, std::nullopt);
    EXPECT_EQ(plain, std::nullopt);
    EXPECT_EQ(folder, std::nullopt);
}

}  // namespace
}  // namespace brisko
