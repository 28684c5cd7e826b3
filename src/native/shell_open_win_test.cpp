// Opening through the Windows shell. The application that opens things is a recorder program
// that notes its command line: registered in the classes for a document type and a link scheme
// of the test's own, and started itself as a program.

#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/wide_text.h"
#include "src/native/shell_open.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

std::string utf8(const fs::path& path) {
    return from_wide(path.wstring());
}

fs::path own_folder() {
    wchar_t own[MAX_PATH];
    ::GetModuleFileNameW(nullptr, own, MAX_PATH);
    return fs::path(own).parent_path();
}

// A key under HKEY_CLASSES_ROOT with a default value (and more values), removed with its subkeys
// when the test ends.
class ClassKey {
  public:
    ClassKey(std::wstring path, const std::wstring& value,
             const std::vector<std::pair<std::wstring, std::wstring>>& more = {})
        : path_(std::move(path)) {
        HKEY key = nullptr;
        ok_ = ::RegCreateKeyExW(HKEY_CLASSES_ROOT, path_.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                nullptr, &key, nullptr) == ERROR_SUCCESS;
        if (!ok_) return;
        ok_ = set(key, L"", value);
        for (const auto& [name, text] : more) ok_ = ok_ && set(key, name, text);
        ::RegCloseKey(key);
    }
    ~ClassKey() { ::RegDeleteTreeW(HKEY_CLASSES_ROOT, path_.c_str()); }
    ClassKey(const ClassKey&) = delete;
    ClassKey& operator=(const ClassKey&) = delete;

    bool ok() const { return ok_; }

  private:
    static bool set(HKEY key, const std::wstring& name, const std::wstring& text) {
        return ::RegSetValueExW(
                   key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    std::wstring path_;
    bool ok_ = false;
};

class ShellOpenWindows : public ::testing::Test {
  protected:
    ShellOpenWindows() {
        const std::wstring id = std::to_wstring(::GetCurrentProcessId());
        folder_ = fs::temp_directory_path() / (L"brisko open \u00e9 " + id);
        fs::create_directories(folder_);
        record_ = folder_ / "record.txt";
        ::SetEnvironmentVariableW(L"BRISKO_RECORD_FILE", record_.c_str());
        extension_ = L".brisko" + id;
        scheme_ = L"brisko-test-" + id;
        const std::wstring command = L"\"" + recorder_.wstring() + L"\" \"%1\"";
        const std::wstring document_class = L"BriskoTest.Document" + id;
        keys_.emplace_back(std::make_unique<ClassKey>(extension_, document_class));
        keys_.emplace_back(
            std::make_unique<ClassKey>(document_class + L"\\shell\\open\\command", command));
        keys_.emplace_back(std::make_unique<ClassKey>(
            scheme_, L"URL:Brisko test",
            std::vector<std::pair<std::wstring, std::wstring>>{{L"URL Protocol", L""}}));
        keys_.emplace_back(
            std::make_unique<ClassKey>(scheme_ + L"\\shell\\open\\command", command));
    }
    ~ShellOpenWindows() override {
        ::SetEnvironmentVariableW(L"BRISKO_RECORD_FILE", nullptr);
        keys_.clear();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    void SetUp() override {
        ASSERT_TRUE(fs::exists(recorder_)) << recorder_;
        for (const auto& key : keys_) ASSERT_TRUE(key->ok()) << "cannot write the classes";
    }

    // The command line the recorder was started with, once it has written it and closed the
    // file; nothing when it did not come within 30 s. The record is removed for the next one.
    std::optional<std::wstring> recorded() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            // The recorder holds the file without sharing until it is whole.
            const HANDLE file = ::CreateFileW(record_.c_str(), GENERIC_READ, 0, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                ::CloseHandle(file);
                std::ifstream in(record_, std::ios::binary);
                const std::string bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
                in.close();
                fs::remove(record_);
                return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()),
                                    bytes.size() / sizeof(wchar_t));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    }

    const fs::path recorder_ = own_folder() / "argument_recorder.exe";
    fs::path folder_;
    fs::path record_;
    std::wstring extension_;
    std::wstring scheme_;
    std::vector<std::unique_ptr<ClassKey>> keys_;
};

TEST_F(ShellOpenWindows, ProgramsDocumentsAndLinksReachTheirApplicationUnchanged) {
    const fs::path document = folder_ / (L"bon 1" + extension_);
    std::ofstream(document) << "bon";
    const std::wstring link = scheme_ + L"://bon/12?taal=nl&kopie=1#boven";
    const std::wstring recorder = L"\"" + recorder_.wstring() + L"\"";
    const struct {
        std::string target;
        std::wstring command_line;
    } cases[] = {
        {utf8(recorder_), recorder},
        {utf8(document), recorder + L" \"" + document.wstring() + L"\""},
        {from_wide(link), recorder + L" \"" + link + L"\""},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(shell_open(c.target)) << c.target;
        EXPECT_EQ(recorded(), c.command_line) << c.target;
    }
}

TEST_F(ShellOpenWindows, NothingToOpenIsRefusedAndStartsNothing) {
    EXPECT_FALSE(shell_open(utf8(folder_ / (L"bestaat niet" + extension_))));
    EXPECT_FALSE(shell_open(""));
    // The shell refused before starting anything, so no recorder can still come.
    EXPECT_FALSE(fs::exists(record_));
}

}  // namespace
}  // namespace brisko
