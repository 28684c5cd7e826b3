#include "src/native/shell_open.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/file_io.h"
#include "src/native/scoped_env.h"
#include "src/native/shell_open_url.h"
#include "src/native/test_application.h"

namespace brisko {
namespace {

using testing::on_worker_thread;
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

// Takes the URLs that QDesktopServices would hand to the desktop, noting the thread it ran on.
class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    struct Opened {
        QString url;
        bool on_event_loop_thread;
    };
    std::vector<Opened> opened;

  public slots:
    void open(const QUrl& url) {
        opened.push_back({url.toString(QUrl::FullyEncoded),
                          QThread::currentThread() == QCoreApplication::instance()->thread()});
    }
};

TEST(ShellOpenHandOver, EveryTargetReachesTheDesktopServicesOnTheEventLoopThread) {
    test_application();
    UrlRecorder recorder;
    for (const char* scheme : {"file", "https", "mailto"}) {
        QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    }
    const QString here = QDir::currentPath();
    EXPECT_TRUE(shell_open("/var/lib/brisko/log.txt"));
    EXPECT_TRUE(on_worker_thread([] { return shell_open("/tmp/bestaat niet.pdf"); }));
    EXPECT_TRUE(on_worker_thread([] { return shell_open("https://www.example.com/a?b=1&c=2"); }));
    EXPECT_TRUE(shell_open("mailto:support@example.com"));
    EXPECT_TRUE(shell_open("bon.pdf"));
    EXPECT_FALSE(shell_open(""));
    for (const char* scheme : {"file", "https", "mailto"})
        QDesktopServices::unsetUrlHandler(scheme);

    const std::vector<QString> expected = {
        "file:///var/lib/brisko/log.txt",
        "file:///tmp/bestaat%20niet.pdf",
        "https://www.example.com/a?b=1&c=2",
        "mailto:support@example.com",
        QUrl::fromLocalFile(here + "/bon.pdf").toString(QUrl::FullyEncoded),
    };
    ASSERT_EQ(recorder.opened.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(recorder.opened[i].url, expected[i]);
        EXPECT_TRUE(recorder.opened[i].on_event_loop_thread) << i;
    }
}

// Stands in for the desktop's opener: the script notes each URL it is given in a file.
class ShellOpenWithXdgOpen : public ::testing::Test {
  protected:
    void SetUp() override {
        test_application();
        if (QGuiApplication::platformName() == "offscreen") {
            GTEST_SKIP() << "the offscreen platform opens nothing; run under a display (Xvfb)";
        }
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brisko-open-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        const std::string script =
            "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (dir_ / "opened").string() + "'\n";
        ASSERT_FALSE(replace_file(dir_ / "xdg-open", script, std::filesystem::perms(0755)));
        // Qt picks the opener once per process, from PATH, on the first open.
        const char* path = std::getenv("PATH");
        path_.emplace(ScopedEnv::Changes{
            {"PATH", dir_.string() + ":" + std::string(path != nullptr ? path : "")}});
    }
    void TearDown() override {
        path_.reset();
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }

    // The URLs the opener has been given once `count` have arrived (the opener runs detached).
    std::vector<std::string> opened(std::size_t count) {
        std::vector<std::string> lines;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            lines.clear();
            std::istringstream in(read_file(dir_ / "opened").value_or(""));
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            if (lines.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return lines;
    }

    std::filesystem::path dir_;
    std::optional<ScopedEnv> path_;
};

TEST_F(ShellOpenWithXdgOpen, HandsFilesFoldersAndLinksToTheDesktopFromAnyThread) {
    const std::string missing = (dir_ / "bestaat niet.pdf").string();
    // A path that does not exist is still handed over: what the desktop then says is its own.
    EXPECT_TRUE(shell_open(missing));
    EXPECT_TRUE(on_worker_thread([&] { return shell_open(dir_.string()); }));
    EXPECT_TRUE(
        on_worker_thread([] { return shell_open("https://www.example.com/hulp?a=1&b=2"); }));
    EXPECT_FALSE(shell_open(""));
    const auto file_url = [](const std::filesystem::path& path) {
        return QUrl::fromLocalFile(QString::fromStdString(path.string()))
            .toString(QUrl::FullyEncoded)
            .toStdString();
    };
    // Each opener runs on its own, so they may note their URLs in any order.
    auto urls = opened(3);
    std::sort(urls.begin(), urls.end());
    std::vector<std::string> expected = {file_url(missing), file_url(dir_),
                                         "https://www.example.com/hulp?a=1&b=2"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(urls, expected);
}

}  // namespace
}  // namespace brisko

#include "shell_open_test.moc"
