#include "src/native/shell_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "common/file_io.h"
#include "src/native/scoped_env.h"
#include "src/native/shell_open_url.h"
#include "src/native/test_application.h"
#include "tests/support/opener_stand_in.h"
#include "tests/support/terminal_input.h"
#include "tests/support/working_folder.h"

namespace brisko {
namespace {

using testing::on_worker_thread;
using testing::OpenerStandIn;
using testing::ScopedEnv;
using testing::test_application;

TEST(ShellOpenUrl, LinksStayAndPathsBecomeFileUrls) {
    const QString dir = "/home/kassa/Documenten";
    const struct {
        QString target;
        QString url;
    } cases[] = {
        {"https://www.example.com/hulp?taal=nl#boven",
         "https://www.example.com/hulp?taal=nl#boven"},
        {"mailto:support@example.com", "mailto:support@example.com"},
        {"file:///tmp/bon.pdf", "file:///tmp/bon.pdf"},
        {"/var/lib/brisko/log.txt", "file:///var/lib/brisko/log.txt"},
        {"/var/lib/brisko/", "file:///var/lib/brisko/"},
        {"/tmp/bon 12 #3 100%.pdf", "file:///tmp/bon%2012%20%233%20100%25.pdf"},
        {"/tmp/caf\u00e9.pdf", "file:///tmp/caf%C3%A9.pdf"},
        {"bon.pdf", "file:///home/kassa/Documenten/bon.pdf"},
        {"C:\\Brisko\\log.txt", "file:///home/kassa/Documenten/C:%5CBrisko%5Clog.txt"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell_open_url(c.target, dir).toString(QUrl::FullyEncoded), c.url)
            << c.target.toStdString();
    }
}

std::string file_url(const std::filesystem::path& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path.string()))
        .toString(QUrl::FullyEncoded)
        .toStdString();
}

// Every target reaches the desktop's opener, from the event-loop thread and from workers alike,
// and the opener gets its standard streams alone: not even a descriptor left open on purpose, and
// no input from the terminal the shell was started from.
TEST(ShellOpen, HandsFilesFoldersAndLinksToTheDesktopsOpenerFromAnyThread) {
    test_application();
    const OpenerStandIn opener;
    const testing::TerminalInput terminal;
    ASSERT_TRUE(terminal.ready());
    const int left_open = ::open("/dev/null", O_RDONLY);  // not close-on-exec
    ASSERT_GE(left_open, 3);
    const std::filesystem::path missing = opener.folder() / "bestaat niet.pdf";
    // A path that does not exist is still handed over: what the desktop then says is its own.
    EXPECT_TRUE(shell_open(missing.string()));
    EXPECT_TRUE(on_worker_thread([&] { return shell_open(opener.folder().string()); }));
    EXPECT_TRUE(on_worker_thread([] { return shell_open("https://www.example.com/a?b=1&c=2"); }));
    EXPECT_TRUE(shell_open("mailto:support@example.com"));
    EXPECT_TRUE(shell_open("bon.pdf"));
    EXPECT_FALSE(shell_open(""));
    ::close(left_open);

    const auto runs = opener.runs(5);
    std::vector<std::string> urls;
    for (const auto& run : runs) {
        urls.push_back(run.target);
        EXPECT_EQ(run.descriptors, "0 1 2 3 ") << run.target;
        EXPECT_EQ(run.input, "/dev/null") << run.target;
    }
    std::vector<std::string> expected = {
        file_url(missing), file_url(opener.folder()), "https://www.example.com/a?b=1&c=2",
        "mailto:support@example.com", file_url(std::filesystem::current_path() / "bon.pdf")};
    std::sort(urls.begin(), urls.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(urls, expected);
}

// The opener comes from an absolute PATH folder only: one planted in the working folder or under
// it never runs, with ".", a relative and an empty entry in PATH.
TEST(ShellOpen, AnOpenerPlantedInTheWorkingFolderNeverRuns) {
    test_application();
    const OpenerStandIn opener;
    const std::filesystem::path work = opener.folder() / "work";
    const std::filesystem::path planted = opener.folder() / "planted-ran";
    for (const auto& folder : {work, work / "bin"}) {
        std::filesystem::create_directories(folder);
        ASSERT_FALSE(replace_file(folder / "xdg-open",
                                  "#!/bin/sh\necho \"$0\" >> '" + planted.string() + "'\n",
                                  std::filesystem::perms(0755)));
    }
    {
        const testing::ScopedWorkingFolder folder(work);
        const ScopedEnv path({{"PATH", std::string(".:bin::")}});
        EXPECT_FALSE(shell_open("https://www.example.com/"));
        EXPECT_FALSE(shell_open("bon.pdf"));
    }
    EXPECT_FALSE(std::filesystem::exists(planted));
}

}  // namespace
}  // namespace brisko
