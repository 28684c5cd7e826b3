/*
 * Runs real POSIX programs through run_child and checks the outcome. Arguments must arrive
 * unchanged, the two outputs must stay apart, and exit codes and ending signals must be reported.
 * Large data must move without stalling, a missing program must fail to start, and environment
 * changes must be laid over the inherited environment.
 */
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
    // Each argument holds something a shell would treat specially, or is empty, so any shell or
    // quoting between run_child and printf would change what comes back.
    const std::vector<std::string> arguments{"two words", "say \"hi\"", "it's",    "$HOME",
                                             "*",         "",           "a;b|c &", "back\\slash"};
    // printf reuses its format for each remaining argument, so each one returns as its own
    // bracketed line; the brackets make the empty argument show as "[]".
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
    // The values cycle through 0 to 250 (i * 7 mod 251) and include NUL bytes, so a dropped,
    // repeated or reordered chunk changes the result.
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 7 % 251);

    // tee copies its input to standard output and to /dev/stderr, so 3 MB passes through each of
    // the three pipes at the same time.
    const auto outcome = run_child({"tee", "/dev/stderr"}, input);

    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_TRUE(outcome->standard_output == input);
    EXPECT_TRUE(outcome->error_output == input);
    EXPECT_EQ(outcome->exit_code, 0);
}

TEST(ChildProcess, SurvivesAChildThatLeavesItsInputUnread) {
    // true exits without reading, so writing to its input fails once the pipe closes; the run must
    // still succeed with the exit code instead of failing or ending this process.
    const auto outcome = run_child({"true"}, std::string(1'000'000, 'x'));

    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->exit_code, 0);
}

TEST(ChildProcess, ReportsTheSignalThatEndedTheChild) {
    // The shell kills itself with signal 9, and the outcome must still succeed, with the signal
    // field at 9.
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

    // REPLACED is set both here and in the changes, KEPT only here, and ADDED only in the changes.
    const auto outcome =
        run_child({"env"}, {}, {"BRISKO_CHILD_REPLACED=new", "BRISKO_CHILD_ADDED=added"});

    ::unsetenv("BRISKO_CHILD_KEPT");
    ::unsetenv("BRISKO_CHILD_REPLACED");
    ASSERT_TRUE(outcome) << outcome.error();
    // Every entry once: with two entries of one name, which one a program sees is up to it.
    std::multiset<std::string> ours;
    std::istringstream lines(outcome->standard_output);
    for (std::string line; std::getline(lines, line);) {
        // Only the test's own variables are kept, since the rest of the environment differs from
        // machine to machine.
        if (line.starts_with("BRISKO_CHILD_")) ours.insert(line);
    }
    EXPECT_EQ(ours,
              (std::multiset<std::string>{"BRISKO_CHILD_ADDED=added", "BRISKO_CHILD_KEPT=kept",
                                          "BRISKO_CHILD_REPLACED=new"}));
}

}  // namespace
}  // namespace brisko
