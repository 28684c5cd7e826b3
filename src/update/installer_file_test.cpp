#include "update/installer_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "native/scoped_env.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "brisko-installer-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

TEST(InstallerFile, NameKeepsDotsAsciiDigitsAndLetters) {
    struct Case {
        const char* version;
        const char* name;
    };
    const Case cases[] = {
        {"2.1.0", "Brisko-POS-Setup-2.1.0.exe"},
        {"2.1.0 (beta)", "Brisko-POS-Setup-2.1.0beta.exe"},
        {"../../etc/passwd", "Brisko-POS-Setup-....etcpasswd.exe"},
        {"C:\\x\\2.1", "Brisko-POS-Setup-Cx2.1.exe"},
        {"2.1-rc\xC3\xA9\n", "Brisko-POS-Setup-2.1rc.exe"},
        {"", "Brisko-POS-Setup-.exe"},
        {"-_ /", "Brisko-POS-Setup-.exe"},
    };
    for (const auto& c : cases) EXPECT_EQ(installer_file_name(c.version), c.name) << c.version;
}

TEST(InstallerFile, TemporaryFolderIsTmpdirElseTmp) {
    {
        ScopedEnv set(ScopedEnv::Changes{{"TMPDIR", "/var/tmp/x"}});
        EXPECT_EQ(temporary_folder(), "/var/tmp/x");
    }
    for (const std::optional<std::string>& unset :
         {std::optional<std::string>(""), std::optional<std::string>()}) {
        ScopedEnv set(ScopedEnv::Changes{{"TMPDIR", unset}});
        EXPECT_EQ(temporary_folder(), "/tmp");
    }
}

TEST(InstallerFile, SavedOwnerOnlyAndExecutableReplacingAnOldOne) {
    TempFolder folder;
    const fs::path target = folder.path() / "Brisko-POS-Setup-2.1.exe";
    std::ofstream(target) << "old installer";
    const auto saved = save_installer(folder.path(), "Brisko-POS-Setup-2.1.exe", "new bytes");
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, target);
    EXPECT_EQ(read_file(target), "new bytes");
    struct stat info {};
    ASSERT_EQ(::lstat(target.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, S_IRWXU);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// Another account may plant the name in a shared temporary folder before us.
TEST(InstallerFile, APlantedLinkIsReplacedNeverWrittenThrough) {
    TempFolder folder;
    const fs::path victim = folder.path() / "victim";
    std::ofstream(victim) << "keep me";
    const fs::path target = folder.path() / "Brisko-POS-Setup-2.1.exe";
    fs::create_symlink(victim, target);
    const fs::path dangling = folder.path() / "Brisko-POS-Setup-2.2.exe";
    fs::create_symlink(folder.path() / "created-through-link", dangling);

    ASSERT_TRUE(save_installer(folder.path(), target.filename(), "installer"));
    ASSERT_TRUE(save_installer(folder.path(), dangling.filename(), "installer"));

    EXPECT_EQ(read_file(victim), "keep me");
    EXPECT_FALSE(fs::exists(folder.path() / "created-through-link"));
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_FALSE(fs::is_symlink(dangling));
    EXPECT_EQ(read_file(target), "installer");
}

// In a shared folder with the sticky bit (as /tmp is), a file that another account put there
// under our name cannot be replaced: the save is refused and that file stays as it was. The
// folder is the test's own; the till's account works from inside it, since the folders above it
// (a private TMPDIR) may be closed to that account.
TEST(InstallerFile, AnotherAccountsFileInASharedFolderIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two accounts";
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), 01777), 0);
    const fs::path planted = folder.path() / "Brisko-POS-Setup-2.1.exe";
    std::ofstream(planted) << "planted";
    ASSERT_EQ(::chown(planted.c_str(), 1, 1), 0);  // the "daemon" account's

    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The till's own account, another one than the file's.
        if (::chdir(folder.path().c_str()) != 0) ::_exit(4);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const auto saved = save_installer(".", planted.filename(), "installer");
        const std::string answer = saved ? "saved" : saved.error();
        const ssize_t written = ::write(pipe_ends[1], answer.data(), answer.size());
        ::_exit(written < 0 ? 3 : 0);
    }
    ::close(pipe_ends[1]);
    std::string answer;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, n);
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_EQ(answer, "Operation not permitted");
    EXPECT_EQ(read_file(planted), "planted");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(InstallerFile, ARefusalIsTheSystemsTextAndLeavesNothing) {
    TempFolder folder;
    const auto missing = save_installer(folder.path() / "gone", "x.exe", "bytes");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");

    fs::create_directory(folder.path() / "Brisko-POS-Setup-1.exe");  // the name is a folder
    const auto folder_in_the_way = save_installer(folder.path(), "Brisko-POS-Setup-1.exe", "b");
    ASSERT_FALSE(folder_in_the_way);
    EXPECT_EQ(folder_in_the_way.error(), "Is a directory");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(InstallerFile, StartedDirectlyWithItsTwoArguments) {
    TempFolder folder;
    // The arguments land next to the program, one per line, as a shell would never pass them.
    const auto saved = save_installer(folder.path(), "Brisko-POS-Setup-2.1.exe",
                                      "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n");
    ASSERT_TRUE(saved);
    ASSERT_TRUE(start_installer(*saved));
    const fs::path args = saved->string() + ".args";
    for (int i = 0; i < 500 && read_file(args).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(read_file(args), "/S\n/RUN\n");

    const auto not_a_program = save_installer(folder.path(), "Brisko-POS-Setup-3.exe", "MZ\x90");
    ASSERT_TRUE(not_a_program);
    const auto refused = start_installer(*not_a_program);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Exec format error");
}

// The installer outlives the shell: it must not hold the engine's sockets, the profile's files or
// the update server's connection open. It lists its descriptors through a child of its own, whose
// only descriptor beyond the standard streams is the folder it lists (3).
TEST(InstallerFile, GetsItsStandardStreamsAlone) {
    TempFolder folder;
    const auto saved =
        save_installer(folder.path(), "Brisko-POS-Setup-2.2.exe",
                       "#!/bin/sh\nfds=$(ls /proc/self/fd | tr '\\n' ' ')\n"
                       "printf '%s' \"$fds\" > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.fds\"\n");
    ASSERT_TRUE(saved);
    const int left_open = ::open(folder.path().c_str(), O_RDONLY);  // not close-on-exec
    ASSERT_GE(left_open, 3);
    ASSERT_TRUE(start_installer(*saved));
    ::close(left_open);
    const fs::path fds = saved->string() + ".fds";
    for (int i = 0; i < 2000 && !fs::exists(fds); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(read_file(fds), "0 1 2 3 ");
}

}  // namespace
}  // namespace brisko
