// The tests' own CUPS scheduler: it works for a user whose TMPDIR is private (mode 0700, as
// pam_tmpdir gives) and writes nothing outside its own folder, the machine's printcap least of all.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "common/file_io.h"
#include "printer/spooler.h"
#include "src/native/scoped_env.h"
#include "support/cups_daemon.h"

namespace brisko::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr char kSystemPrintcap[] = "/run/cups/printcap";

// A folder of mode 0700 for one test, removed afterwards.
class PrivateFolder {
  public:
    PrivateFolder() {
        std::string pattern = (fs::temp_directory_path() / "brisko-private-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~PrivateFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// A raw job through libcups on a thread of its own: libcups settles its server per thread.
std::optional<std::string> print_through(const std::string& server, const std::string& queue,
                                         const std::string& bytes) {
    const ScopedEnv env({{"CUPS_SERVER", server}});
    std::optional<std::string> failure;
    std::thread([&] { failure = print_raw(queue, bytes); }).join();
    return failure;
}

TEST(PrivateScheduler, PrintsUnderAPrivateTmpdirAndWritesOnlyInItsOwnFolder) {
    const PrivateFolder private_tmp;
    ASSERT_FALSE(private_tmp.path().empty());
    const ScopedEnv env({{"TMPDIR", private_tmp.path().string()}});
    const std::string queue = "Bon-" + private_tmp.path().filename().string();
    fs::path folder;
    {
        CupsDaemon daemon;
        ASSERT_EQ(daemon.failure(), "");
        folder = daemon.folder();
        CaptureSocket printer;
        ASSERT_EQ(daemon.add_raw_queue(queue, printer.port()), "");

        const std::string receipt = "\x1b@Bon 1 \xE2\x82\xAC 2,50\n\x1dV\x00"s;
        EXPECT_EQ(print_through(daemon.server(), queue, receipt), std::nullopt);
        EXPECT_EQ(printer.next_job(std::chrono::seconds(30)), receipt) << daemon.error_log();
        EXPECT_EQ(daemon.error_log().find("has the wrong permissions"), std::string::npos)
            << daemon.error_log();
        // The printcap it keeps is its own, written from its own list of printers.
        const auto printcap = read_file(folder / "printcap");
        ASSERT_TRUE(printcap) << daemon.error_log();
        EXPECT_NE(printcap->find((folder / "root/printers.conf").string()), std::string::npos)
            << *printcap;
    }
    // Deleting its queue and stopping rewrote that printcap, never the machine's.
    EXPECT_FALSE(fs::exists(folder));
    const std::string system_printcap = read_file(kSystemPrintcap).value_or("");
    EXPECT_EQ(system_printcap.find(folder.string()), std::string::npos) << system_printcap;
    EXPECT_EQ(system_printcap.find(queue), std::string::npos) << system_printcap;
}

}  // namespace
}  // namespace brisko::testing
