/*
 * Tests the Program Files lookups against a temporary folder tree. The ProgramFolders fixture
 * points the three Program Files variables at subfolders of a per-process temporary folder,
 * restores their old values and removes the tree afterwards, so each test sees only the files it
 * places. The tests cover the order in which folders are searched, unsigned and missing files, and
 * that an elevated launch returns within a minute.
 */
#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/program_files_win.h"
#include "support/remote_help.h"
#include "support/remote_setup.h"
#include "support/rustdesk_files.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

class ProgramFolders : public ::testing::Test {
  protected:
    ProgramFolders() {
        root_ = fs::temp_directory_path() /
                ("brisko-programs-" + std::to_string(::GetCurrentProcessId()));
        for (const char* name : {"x86", "64", "plain"}) fs::create_directories(root_ / name);
        for (const wchar_t* name : {L"ProgramW6432", L"ProgramFiles", L"ProgramFiles(x86)"}) {
            saved_.emplace_back(name, read(name));
        }
        ::SetEnvironmentVariableW(L"ProgramW6432", (root_ / "64").c_str());
        ::SetEnvironmentVariableW(L"ProgramFiles", (root_ / "plain").c_str());
        ::SetEnvironmentVariableW(L"ProgramFiles(x86)", (root_ / "x86").c_str());
    }
    ~ProgramFolders() override {
        for (const auto& [name, value] : saved_) {
            ::SetEnvironmentVariableW(name, value.empty() ? nullptr : value.c_str());
        }
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    static std::wstring read(const wchar_t* name) {
        wchar_t value[1024];
        const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
        // A value that is unset or does not fit the buffer reads as empty, and the destructor then
        // removes the variable instead of restoring it.
        return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
    }
    void place(const fs::path& relative) const {
        fs::create_directories((root_ / relative).parent_path());
        // Placeholder contents only: the lookups test existence, not what the file holds.
        std::ofstream(root_ / relative) << "MZ";
    }

    fs::path root_;
    std::vector<std::pair<const wchar_t*, std::wstring>> saved_;
};

TEST_F(ProgramFolders, RustDeskUnderTheSixtyFourBitFolderFirst) {
    EXPECT_EQ(find_rustdesk_exe(), std::nullopt);
    place("plain/RustDesk/rustdesk.exe");
    // Found under the ProgramFiles folder while nothing is under ProgramW6432; once both exist,
    // the ProgramW6432 copy wins.
    EXPECT_EQ(find_rustdesk_exe(), root_ / "plain/RustDesk/rustdesk.exe");
    place("64/RustDesk/rustdesk.exe");
    EXPECT_EQ(find_rustdesk_exe(), root_ / "64/RustDesk/rustdesk.exe");
}

TEST_F(ProgramFolders, AnyDeskUnderTheThirtyTwoBitFolderFirst) {
    const auto system = this_system_remote_help();
    EXPECT_TRUE(system.offers_download);
    EXPECT_EQ(system.find_anydesk(), std::nullopt);
    place("64/AnyDesk/AnyDesk.exe");
    EXPECT_EQ(system.find_anydesk(), root_ / "64/AnyDesk/AnyDesk.exe");
    place("x86/AnyDesk/AnyDesk.exe");
    // The reverse order: the ProgramFiles(x86) copy replaces the ProgramW6432 one as soon as it
    // exists.
    EXPECT_EQ(system.find_anydesk(), root_ / "x86/AnyDesk/AnyDesk.exe");
}

// A file without an Authenticode signature is never taken for a trusted program.
TEST_F(ProgramFolders, UnsignedProgramIsNotTrusted) {
    place("plain/nep.exe");
    EXPECT_FALSE(authenticode_signed(root_ / "plain/nep.exe"));
    // A path that does not exist also reports unsigned.
    EXPECT_FALSE(authenticode_signed(root_ / "plain/bestaat-niet.exe"));
}

// The elevated launch ends and reports how: under Wine, whose PowerShell is a stub, at once.
TEST(RemoteSetupWindows, ElevatedLaunchEndsWithAnOutcome) {
    const auto system = this_system_remote_setup();
    ASSERT_TRUE(system.supported);
    const auto started = std::chrono::steady_clock::now();
    const ElevatedRun run = system.run_elevated("exit 0");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    // Either outcome passes: a launch that could not start, or one that ran and exited with 0.
    EXPECT_TRUE(run.start_error || run.exit_code == 0)
        << (run.start_error ? *run.start_error : run.error_output);
}

}  // namespace
}  // namespace brisko
