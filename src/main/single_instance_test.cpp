#include "main/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QProcess>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main/instance_lock.h"
#include "src/native/scoped_env.h"
#include "src/native/test_application.h"
#include "tests/support/hostile_instance_client.h"
#include "tests/support/loop_watch.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// A folder of the test's own (mode 0700, as a runtime folder is), removed afterwards.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "brisko-guard-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

Lines read_lines(const fs::path& file) {
    std::ifstream in(file);
    Lines lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const QString kProbe = QStringLiteral(BRISKO_BIN_DIR "/single_instance_probe");

// One launch of the probe program with `runtime` as its session's runtime folder. The process is
// killed, should it still run, when the test ends.
class Probe {
  public:
    Probe(const fs::path& runtime, const fs::path& out, const QStringList& words,
          const fs::path& gate = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
        if (!gate.empty()) env.insert(QStringLiteral("PROBE_GATE"), QString::fromStdString(gate));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(kProbe, QStringList{QString::fromStdString(out.string())} + words);
    }

    // Its next line on standard output; empty when none came within 20 s.
    std::string line() {
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(20'000)) return "";
        }
        return process_.readLine().trimmed().toStdString();
    }

    // Its exit code once it has ended; -1 when it still runs after 20 s.
    int exit_code() {
        if (!process_.waitForFinished(20'000)) return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -2;
    }

  private:
    QProcess process_;
};

// Ends a probe that became a first instance: a launch in its folder hands it "stop".
void stop_first(const fs::path& runtime, const fs::path& out, Probe& first) {
    Probe stopper(runtime, out, {QStringLiteral("stop")});
    EXPECT_EQ(stopper.line(), "handed");
    EXPECT_EQ(first.exit_code(), 0);
}

TEST(SingleInstance, LaunchesAtTheSameMomentGiveOneInstance) {
    const TempFolder runtime;
    const fs::path heard = runtime.path() / "heard";
    const fs::path gate = runtime.path() / "gate";
    constexpr int kLaunches = 6;
    std::vector<std::unique_ptr<Probe>> probes;
    for (int i = 0; i < kLaunches; ++i) {
        probes.push_back(std::make_unique<Probe>(runtime.path(), heard,
                                                 QStringList{QString("launch-%1").arg(i)}, gate));
    }
    for (const auto& probe : probes) ASSERT_EQ(probe->line(), "waiting");
    std::ofstream(gate).close();

    Probe* first = nullptr;
    Lines handed_over;
    for (int i = 0; i < kLaunches; ++i) {
        const std::string outcome = probes[i]->line();
        if (outcome == "first") {
            EXPECT_EQ(first, nullptr) << "a second first instance: launch-" << i;
            first = probes[i].get();
        } else {
            EXPECT_EQ(outcome, "handed") << "launch-" << i;
            EXPECT_EQ(probes[i]->exit_code(), 0);
            handed_over.push_back(heard.string() + " launch-" + std::to_string(i));
        }
    }
    ASSERT_NE(first, nullptr);
    Lines heard_lines = read_lines(heard);
    std::sort(heard_lines.begin(), heard_lines.end());
    EXPECT_EQ(heard_lines, handed_over);
    stop_first(runtime.path(), heard, *first);
}

TEST(SingleInstance, LaunchesWithDifferentRuntimeFoldersDoNotMeet) {
    const TempFolder one;
    const TempFolder other;
    Probe first_here(one.path(), one.path() / "heard", {});
    ASSERT_EQ(first_here.line(), "first");
    Probe first_there(other.path(), other.path() / "heard", {});
    EXPECT_EQ(first_there.line(), "first");
    EXPECT_TRUE(fs::exists(other.path() / BRISKO_APP_IDENTIFIER "-sim"));

    stop_first(one.path(), one.path() / "heard", first_here);
    stop_first(other.path(), other.path() / "heard", first_there);
    EXPECT_EQ(read_lines(one.path() / "heard"), Lines{(one.path() / "heard").string() + " stop"});
}

// A socket file that nobody listens on, as an instance that crashed leaves it.
void leave_stale_socket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// A socket that another program listens on; its descriptor.
int listen_on(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd, 4), 0);
    return fd;
}

bool answers(const fs::path& socket_path) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socket_path.string()));
    return socket.waitForConnected(1000);
}

TEST(SingleInstance, AStaleSocketIsTakenOver) {
    testing::test_application();
    const TempFolder runtime;
    SingleInstance guard(runtime.path());
    leave_stale_socket(guard.socket_path());
    std::ofstream(guard.lock_path()).close();  // left over too, and locked by nobody
    ASSERT_FALSE(answers(guard.socket_path()));

    EXPECT_EQ(guard.claim({"brisko-pos"}), SingleInstance::Claim::first) << guard.problem();
    EXPECT_TRUE(answers(guard.socket_path()));
}

ino_t inode_of(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A launch in another process while this test's event loop answers for `guard`.
std::string launch_beside(const fs::path& runtime, const QStringList& words) {
    return testing::on_worker_thread([&] {
        Probe probe(runtime, runtime / "heard", words);
        std::string outcome = probe.line();
        if (outcome != "first") return outcome;
        // Not expected: end it before the test goes on.
        Probe stopper(runtime, runtime / "heard", {QStringLiteral("stop")});
        stopper.line();
        return outcome;
    });
}

// Makes `guard` the first instance; what later launches hand over lands in `heard`.
void claim_first(SingleInstance& guard, std::vector<Lines>& heard) {
    ASSERT_EQ(guard.claim({"brisko-pos"}), SingleInstance::Claim::first) << guard.problem();
    guard.on_command_line([&heard](const Lines& arguments) { heard.push_back(arguments); });
}

// A launch beside `heard`'s instance in `runtime` hands "--klantdisplay" over, and only that.
void expect_hand_over(const fs::path& runtime, const std::vector<Lines>& heard) {
    const std::size_t before = heard.size();
    EXPECT_EQ(launch_beside(runtime, {"--klantdisplay"}), "handed");
    ASSERT_EQ(heard.size(), before + 1);
    EXPECT_EQ(heard.back().back(), "--klantdisplay");
}

TEST(SingleInstance, ALiveInstanceKeepsItsSocketAndHearsLaterLaunches) {
    testing::test_application();
    const TempFolder runtime;
    SingleInstance guard(runtime.path());
    std::vector<Lines> heard;
    claim_first(guard, heard);
    const ino_t socket = inode_of(guard.socket_path());
    ASSERT_NE(socket, 0u);

    EXPECT_EQ(launch_beside(runtime.path(), {"--klantdisplay"}), "handed");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0],
              (Lines{kProbe.toStdString(), (runtime.path() / "heard").string(), "--klantdisplay"}));
    EXPECT_EQ(inode_of(guard.socket_path()), socket);

    // A second guard in the same folder (another launch in this process) hands over as well.
    SingleInstance beside(runtime.path());
    EXPECT_EQ(testing::on_worker_thread([&] {
                  return beside.claim({"x", "--achtergrond"});
              }),
              SingleInstance::Claim::handed_over);
    EXPECT_EQ(heard.back(), (Lines{"x", "--achtergrond"}));
    EXPECT_EQ(inode_of(guard.socket_path()), socket);
}

TEST(SingleInstance, ARestartThatDidNotStartTakesTheNameBack) {
    testing::test_application();
    const TempFolder runtime;
    SingleInstance guard(runtime.path());
    std::vector<Lines> heard;
    claim_first(guard, heard);

    guard.release();
    EXPECT_FALSE(fs::exists(guard.socket_path()));
    {
        // Released, the name is free for the restarted program; while that one holds it, it
        // cannot be taken back and its socket stays.
        SingleInstance restarted(runtime.path());
        ASSERT_EQ(restarted.claim({"restarted"}), SingleInstance::Claim::first);
        const ino_t socket = inode_of(restarted.socket_path());
        EXPECT_FALSE(guard.take_back());
        EXPECT_EQ(inode_of(restarted.socket_path()), socket);
    }

    ASSERT_TRUE(guard.take_back());
    expect_hand_over(runtime.path(), heard);
}

// A command line longer than the running instance takes is not sent, and is not heard.
TEST(SingleInstance, ACommandLineTooLongToHandOverIsNotSent) {
    testing::test_application();
    const TempFolder runtime;
    SingleInstance guard(runtime.path());
    std::vector<Lines> heard;
    claim_first(guard, heard);

    SingleInstance beside(runtime.path());
    EXPECT_EQ(testing::on_worker_thread([&] {
                  return beside.claim({"x", std::string(kLongestHandOver, 'a')});
              }),
              SingleInstance::Claim::handed_over);
    EXPECT_FALSE(beside.problem().empty());
    EXPECT_TRUE(heard.empty());
    expect_hand_over(runtime.path(), heard);
}

// Whatever is at the name while nobody holds the lock is cleared, a folder and what it holds
// too, so that the guard holds: without ever following a link out of the guard's folder.
TEST(SingleInstance, WhateverIsAtTheNameIsClearedAndTheGuardHolds) {
    testing::test_application();
    const TempFolder outside;
    std::vector<int> listening;
    const fs::path kept = outside.path() / "kept";
    std::ofstream(kept) << "not ours";
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"an empty folder", [](const fs::path& name) { fs::create_directory(name); }},
        {"a folder holding files, folders and links out",
         [&](const fs::path& name) {
             fs::create_directories(name / "a" / "b");
             std::ofstream(name / "a" / "b" / "file") << "x";
             ::mkfifo((name / "a" / "fifo").c_str(), 0600);
             fs::create_directory_symlink(outside.path(), name / "a" / "folder-out");
             fs::create_symlink(kept, name / "file-out");
         }},
        {"a file", [](const fs::path& name) { std::ofstream(name) << "x"; }},
        {"a FIFO", [](const fs::path& name) { ::mkfifo(name.c_str(), 0600); }},
        {"a dangling link", [](const fs::path& name) { fs::create_symlink("/nowhere/x", name); }},
        {"a link to a folder outside",
         [&](const fs::path& name) { fs::create_directory_symlink(outside.path(), name); }},
        {"a socket left over", [](const fs::path& name) { leave_stale_socket(name); }},
        {"a socket another program listens on",
         [&](const fs::path& name) { listening.push_back(listen_on(name)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder runtime;
        SingleInstance guard(runtime.path());
        c.make(guard.socket_path());
        std::vector<Lines> heard;
        claim_first(guard, heard);
        struct stat info {};
        ASSERT_EQ(::lstat(guard.socket_path().c_str(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        expect_hand_over(runtime.path(), heard);
        EXPECT_EQ(read_lines(kept), Lines{"not ours"});
        EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), {}), 1);
    }
    for (const int fd : listening) ::close(fd);
}

// A local program that sends an endless message, one that trickles in, or thousands of
// connections that say nothing: the instance drops each, its event loop keeps turning, it holds
// no more than a few connections and grows by no more than a few buffers. Later launches still
// hand over. (The bounds are generous here; the instance-guard benchmark gives the figures.)
TEST(SingleInstance, MisbehavingClientsAreDroppedWithoutStallingOrGrowingTheInstance) {
    testing::test_application();
    const TempFolder runtime;
    SingleInstance guard(runtime.path());
    std::vector<Lines> heard;
    claim_first(guard, heard);
    const struct {
        const char* what;
        QStringList words;
        std::string outcome;
    } cases[] = {
        {"a message announcing 100 MB", {"huge"}, "dropped after"},
        {"a message that trickles in", {"trickle"}, "dropped after"},
        {"3,000 idle connections", {"idle", "3000"}, "closed 3000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const testing::LoopWatch watch;
        const std::string said = testing::on_worker_thread(
            [&] { return testing::hostile_instance_client(guard.socket_path(), c.words); });
        EXPECT_EQ(said.rfind(c.outcome, 0), 0u) << said;
        EXPECT_LT(watch.longest_pause(), std::chrono::seconds(2));
        EXPECT_LT(watch.added_descriptors(), 40);
        EXPECT_LT(watch.growth_kb(), 16 * 1024);
        EXPECT_EQ(launch_beside(runtime.path(), {c.words.front()}), "handed");
    }
    ASSERT_EQ(heard.size(), 3u);  // the later launches' only
    EXPECT_EQ(heard[2].back(), "idle");
}

TEST(SingleInstance, WithoutAFolderThereIsNoGuard) {
    SingleInstance guard{fs::path()};
    EXPECT_EQ(guard.claim({"brisko-pos"}), SingleInstance::Claim::alone);
    EXPECT_FALSE(guard.problem().empty());
}

TEST(GuardFolder, TheSessionsRuntimeFolderElseThisUsersOwn) {
    EXPECT_EQ(guard_folder_for("/run/user/1000", 1000), fs::path("/run/user/1000"));
    EXPECT_EQ(guard_folder_for("/tmp/x y", 0), fs::path("/tmp/x y"));
    EXPECT_EQ(guard_folder_for("", 1000), fs::path("/tmp/brisko-pos-1000"));
    EXPECT_EQ(guard_folder_for("", 0), fs::path("/tmp/brisko-pos-0"));

    const testing::ScopedEnv env(
        testing::ScopedEnv::Changes{{"XDG_RUNTIME_DIR", std::string("/run/user/4321")}});
    const auto folder = guard_folder();
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, fs::path("/run/user/4321"));
}

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(GuardFolder, APrivateFolderIsThisUsersOwnWithMode0700) {
    const TempFolder base;
    const fs::path mine = base.path() / "mine";
    ASSERT_TRUE(private_folder(mine));
    EXPECT_EQ(mode_of(mine), 0700u);

    // Ours but too open: closed again.
    ::chmod(mine.c_str(), 0755);
    ASSERT_TRUE(private_folder(mine));
    EXPECT_EQ(mode_of(mine), 0700u);

    const fs::path link = base.path() / "link";
    fs::create_directory_symlink(mine, link);
    const fs::path file = base.path() / "file";
    std::ofstream(file).close();
    std::vector<fs::path> refused = {link, file, base.path() / "no" / "parent"};
    const fs::path theirs = base.path() / "theirs";
    fs::create_directory(theirs);
    ::chmod(theirs.c_str(), 0755);
    if (::chown(theirs.c_str(), 4242, 4242) == 0) refused.push_back(theirs);
    for (const fs::path& folder : refused) {
        const auto outcome = private_folder(folder);
        EXPECT_FALSE(outcome) << folder;
        if (!outcome) {
            EXPECT_EQ(outcome.error().rfind(folder.string() + ": ", 0), 0u) << outcome.error();
        }
    }
    EXPECT_EQ(mode_of(theirs), 0755u);  // another user's folder is left alone
}

}  // namespace
}  // namespace brisko
