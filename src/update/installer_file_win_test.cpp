#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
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

// TMP and TEMP as they were, back when the test ends.
class SavedTemporaryVariables {
  public:
    SavedTemporaryVariables() : tmp_(value(L"TMP")), temp_(value(L"TEMP")) {}
    ~SavedTemporaryVariables() {
        restore("TMP", tmp_);
        restore("TEMP", temp_);
    }
    SavedTemporaryVariables(const SavedTemporaryVariables&) = delete;
    SavedTemporaryVariables& operator=(const SavedTemporaryVariables&) = delete;

  private:
    static std::optional<std::wstring> value(const wchar_t* name) {
        const wchar_t* set = ::_wgetenv(name);
        return set != nullptr ? std::optional<std::wstring>(set) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::wstring>& saved) {
        if (saved) {
            setenv(name, saved->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    std::optional<std::wstring> tmp_;
    std::optional<std::wstring> temp_;
};

// Removes a folder and all it holds with the Windows calls themselves: the runtime's file
// functions, std::filesystem's too, stop at MAX_PATH.
void remove_tree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                remove_tree(folder + L"\\" + name);
            } else {
                ::DeleteFileW((folder + L"\\" + name).c_str());
            }
        } while (::FindNextFileW(search, &entry));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(folder.c_str());
}

struct RemovedAtTheEnd {
    std::wstring folder;
    ~RemovedAtTheEnd() { remove_tree(folder); }
};

// A folder longer than MAX_PATH in TMP, else TEMP, is where the installer goes, not a fallback.
TEST_F(WindowsInstaller, ATemporaryFolderLongerThanMaxPathIsUsedAsItIs) {
    const SavedTemporaryVariables saved;
    const std::wstring top = (folder_ / "tijdelijke-map").wstring();
    std::wstring deep = top;
    while (deep.size() <= MAX_PATH + 20) deep += L"\\tijdelijke-map";
    const fs::path long_folder = deep + L"\\";
    fs::create_directories(long_folder);
    const RemovedAtTheEnd removed{top};
    const fs::path short_folder = folder_ / "kort";
    const struct {
        const char* name;
        const wchar_t* tmp;  // none: not set
        const wchar_t* temp;
    } cases[] = {
        {"TMP", long_folder.c_str(), short_folder.c_str()},
        {"TEMP", nullptr, deep.c_str()},
    };
    for (const auto& c : cases) {
        if (c.tmp != nullptr) {
            setenv("TMP", c.tmp, 1);
        } else {
            unsetenv("TMP");
        }
        setenv("TEMP", c.temp, 1);

        const fs::path folder = temporary_folder();

        EXPECT_EQ(folder, long_folder) << c.name;
        const auto saved_installer = save_installer(folder, installer_file_name("2.1.0"), "MZ");
        ASSERT_TRUE(saved_installer) << c.name << ": " << saved_installer.error();
        EXPECT_EQ(read_bytes(*saved_installer), "MZ") << c.name;
    }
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
