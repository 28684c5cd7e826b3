// The operator's language on Windows follows the user-interface language the program starts
// with, and so do the system's error texts. Under Wine that is the locale of the Wine process
// (LC_ALL), so each case starts a probe program under Wine with one. Run by the Windows leg of
// ./x test (BRISKO_TEST_WINE and BRISKO_TEST_WINDOWS_SERVICE set); skipped else.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace brisko::testing {
namespace {

namespace fs = std::filesystem;

// The probe's output, run under Wine with `arguments` and with `locale` as LC_ALL and no other
// locale variable; nothing when it could not be run or failed.
std::optional<std::string> probe_output(const std::string& wine, const fs::path& probe,
                                        const std::string& locale,
                                        std::vector<std::string> arguments = {}) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        const std::string_view name = variable.substr(0, variable.find('='));
        if (name == "LANG" || name == "LANGUAGE" || name.starts_with("LC_")) continue;
        variables.emplace_back(variable);
    }
    variables.push_back("LC_ALL=" + locale);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    arguments.insert(arguments.begin(), {wine, probe.string()});
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
    ::close(pipe_fds[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return output;
}

// The probe's one line, without the "\r\n" that Wine's console may end it with.
std::optional<std::string> probe_language(const std::string& wine, const fs::path& probe,
                                          const std::string& locale) {
    auto output = probe_output(wine, probe, locale);
    while (output && !output->empty() && (output->back() == '\n' || output->back() == '\r')) {
        output->pop_back();
    }
    return output;
}

TEST(WineLanguage, EveryFrenchUserInterfaceLanguageGivesFrenchAndEveryOtherDutch) {
    const char* wine = std::getenv("BRISKO_TEST_WINE");
    const char* service = std::getenv("BRISKO_TEST_WINDOWS_SERVICE");
    if (wine == nullptr || service == nullptr)
        GTEST_SKIP() << "only in the Windows leg, under Wine";
    const fs::path probe = fs::path(service).parent_path() / "language_probe.exe";
    ASSERT_TRUE(fs::exists(probe)) << probe;
    const struct {
        const char* locale;
        const char* language;
    } cases[] = {
        {"fr_FR.UTF-8", "french"}, {"fr_BE.UTF-8", "french"},
        {"fr_CA.UTF-8", "french"}, {"fr_CH.UTF-8", "french"},
        {"fr_LU.UTF-8", "french"}, {"nl_BE.UTF-8", "dutch"},
        {"nl_NL.UTF-8", "dutch"},  {"en_US.UTF-8", "dutch"},
        {"de_DE.UTF-8", "dutch"},  {"C", "dutch"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(probe_language(wine, probe, c.locale), c.language) << c.locale;
    }
}

// Windows' texts of a reset connection, a refused access and a missing file come as UTF-8 in the
// user's language, letters outside the ANSI code page included, whole and without the message's
// line end or closing full stop.
TEST(WineLanguage, SystemErrorTextsAreUtf8InTheUsersLanguage) {
    const char* wine = std::getenv("BRISKO_TEST_WINE");
    const char* service = std::getenv("BRISKO_TEST_WINDOWS_SERVICE");
    if (wine == nullptr || service == nullptr)
        GTEST_SKIP() << "only in the Windows leg, under Wine";
    const fs::path probe = fs::path(service).parent_path() / "error_text_probe.exe";
    ASSERT_TRUE(fs::exists(probe)) << probe;
    const struct {
        const char* locale;
        const char* texts;  // of 10054, 5 and 2, a line each
    } cases[] = {
        {"fr_FR.UTF-8",
         "Connexion ferm\u00e9e par le pair\nAcc\u00e8s refus\u00e9\nFichier introuvable\n"},
        {"nl_NL.UTF-8",
         "Verbinding opnieuw ingesteld door gelijkwaardige computer\nToegang geweigerd\n"
         "Bestand niet gevonden\n"},
        {"en_US.UTF-8", "Connection reset by peer\nAccess denied\nFile not found\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(probe_output(wine, probe, c.locale, {"10054", "5", "2"}), c.texts) << c.locale;
    }
}

}  // namespace
}  // namespace brisko::testing
