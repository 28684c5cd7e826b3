#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "update/installer_file.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WindowsInstaller : public ::testing::Test {
  protected:
    WindowsInstaller() {
        folder_ = fs::temp_directory_path() /
                  ("brisko-installer-" + std::to_string(::GetCurrentProcessId()));
        fs::create_directories(folder_);
    }
    ~WindowsInstaller() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    fs::path folder_;
};

TEST_F(WindowsInstaller, TemporaryFolderIsTheSystems) {
    wchar_t buffer[MAX_PATH + 2];
    const DWORD length = ::GetTempPathW(MAX_PATH + 2, buffer);
    EXPECT_EQ(temporary_folder(), fs::path(std::wstring(buffer, length)));
}

TEST_F(WindowsInstaller, SavedWholeReplacingAnOlderFileAndLeavingNothingElse) {
    const std::string name = installer_file_name("2.1.0");
    std::ofstream(folder_ / name) << "oud";
    const std::string bytes("MZ\0\x01setup", 9);
    const auto saved = save_installer(folder_, name, bytes);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, folder_ / "Brisko-POS-Setup-2.1.0.exe");
    EXPECT_EQ(read_bytes(*saved), bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(WindowsInstaller, SaveIntoAMissingFolderIsTheSystemsText) {
    const auto saved = save_installer(folder_ / "weg", "x.exe", "MZ");
    ASSERT_FALSE(saved);
    EXPECT_FALSE(saved.error().empty());
}

// The installer starts with exactly "/S" and "/RUN" after its own quoted path, and is not
// waited for.
TEST_F(WindowsInstaller, StartedWithSilentAndRun) {
    wchar_t own[MAX_PATH];
    ::GetModuleFileNameW(nullptr, own, MAX_PATH);
    const fs::path recorder = fs::path(own).parent_path() / "argument_recorder.exe";
    const fs::path program = folder_ / "Brisko-POS-Setup-2.1.0.exe";
    fs::copy_file(recorder, program);
    const fs::path record = folder_ / "record.txt";
    ::SetEnvironmentVariableW(L"BRISKO_RECORD_FILE", record.c_str());

    const auto started = start_installer(program);
    ASSERT_TRUE(started) << started.error();
    for (int i = 0; i < 200 && !fs::exists(record); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string bytes = read_bytes(record);
    const std::wstring line(reinterpret_cast<const wchar_t*>(bytes.data()),
                            bytes.size() / sizeof(wchar_t));
    EXPECT_EQ(line, L"\"" + program.wstring() + L"\" /S /RUN");

    const auto missing = start_installer(folder_ / "geen.exe");
    EXPECT_FALSE(missing);
    ::SetEnvironmentVariableW(L"BRISKO_RECORD_FILE", nullptr);
}

}  // namespace
}  // namespace brisko
