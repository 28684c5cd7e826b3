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

#include "support/windows/elevation_type.h"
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

// The installer gets "/S" and "/RUN" from the shell's start, whatever its manifest asks for: a
// setup program that requires administrator rights is one CreateProcessW refuses (error 740).
// The stand-in writes down its arguments, the show command the shell handed it (CreateProcessW
// hands none) and its token's elevation type: the full token (2) with that manifest, this
// process's own without it. Wine starts every program with the full token and asks nothing.
TEST_F(WindowsInstaller, StartedThroughTheShellWithSilentAndRun) {
    wchar_t own[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, own, MAX_PATH);
    const fs::path bin = fs::path(std::wstring(own, length)).parent_path();
    const struct {
        const char* stand_in;
        std::string elevation;
    } cases[] = {
        {"installer_stand_in.exe", own_elevation_type()},
        {"installer_stand_in_admin.exe", "2"},
    };
    for (const auto& c : cases) {
        const fs::path folder = folder_ / fs::path(c.stand_in).stem();
        fs::create_directories(folder);
        const fs::path program = folder / "Brisko-POS-Setup-2.1.0.exe";
        fs::copy_file(bin / c.stand_in, program);
        const fs::path record = folder / "record.txt";
        ::SetEnvironmentVariableW(L"BRISKO_RECORD_FILE", record.c_str());

        const auto started = start_installer(program);

        ASSERT_TRUE(started) << c.stand_in << ": " << started.error();
        // Not waited for: the record comes when the stand-in has run.
        for (int i = 0; i < 600 && !fs::exists(record); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(read_bytes(record),
                  "arguments: /S|/RUN\nshow: 1\nelevation: " + c.elevation + "\n")
            << c.stand_in;
    }
    ::SetEnvironmentVariableW(L"BRISKO_RECORD_FILE", nullptr);
}

TEST_F(WindowsInstaller, AMissingProgramIsTheSystemsText) {
    const auto missing = start_installer(folder_ / "geen.exe");
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().empty());
}

}  // namespace
}  // namespace brisko
