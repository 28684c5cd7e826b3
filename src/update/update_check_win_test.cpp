// The whole update check as Windows runs it: the manifest and the installer over WinHTTP, the
// digest through BCrypt, the installer saved in the temporary folder that Windows reports (TMP)
// and started with "/S" "/RUN".

#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "update/update_check_fixture.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;
using testing::kManifest;
using testing::question;
using testing::read_file;
using testing::ScopedEnv;
using testing::UpdateCheckTest;

// The folder of the running test program, where the argument recorder is looked for.
fs::path own_folder() {
    wchar_t own[MAX_PATH];
    ::GetModuleFileNameW(nullptr, own, MAX_PATH);
    return fs::path(own).parent_path();
}

TEST_F(UpdateCheckTest, YesDownloadsVerifiesStartsTheInstallerAndEndsTheProgram) {
    // A real Windows program serves as the installer and writes its command line to the file named
    // by BRISKO_RECORD_FILE.
    installer_ = read_file(own_folder() / "argument_recorder.exe");
    ASSERT_FALSE(installer_.empty());
    start({"--update-version", "2.1.0 (beta)", "--update-notes", "x"});
    // The check saves into the folder Windows reports from TMP, so TMP and TEMP point at the
    // test's folder here.
    const ScopedEnv temp(ScopedEnv::Changes{{"TMP", tmp_.string()}, {"TEMP", tmp_.string()}});
    const fs::path record = folder_ / "record.txt";
    ::SetEnvironmentVariableW(L"BRISKO_RECORD_FILE", record.c_str());
    answer_yes_ = true;
    check(false);
    ::SetEnvironmentVariableW(L"BRISKO_RECORD_FILE", nullptr);

    EXPECT_EQ(seen_.events,
              (std::vector<std::string>{question("2.1.0 (beta)", "\n\nNieuw:\nx"), "exit"}));
    EXPECT_FALSE(UPDATE_RUNNING);
    const fs::path program = installed("Brisko-POS-Setup-2.1.0beta.exe");
    EXPECT_EQ(read_file(program), installer_);
    // Polls up to 200 × 50 ms for the record, then waits 100 ms more before reading it.
    for (int i = 0; i < 200 && !fs::exists(record); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string bytes = read_file(record);
    // The record holds the wide-character command line as raw bytes: the quoted installer path,
    // then /S /RUN.
    const std::wstring line(reinterpret_cast<const wchar_t*>(bytes.data()),
                            bytes.size() / sizeof(wchar_t));
    EXPECT_EQ(line, L"\"" + program.wstring() + L"\" /S /RUN");
    EXPECT_EQ(
        request_kinds(),
        (std::vector<std::string>{
            kManifest, "update-download /downloads/brisko-pos/Brisko-POS-Setup-2.1.0beta.exe"}));
}

}  // namespace
}  // namespace brisko
