/*
 * Checks the POSIX program search against real files in a temporary folder. The first test runs
 * find_on_path over a table of PATH values and extra folders, then calls find_program and
 * program_to_start with PATH and the working folder set for the test. The second test plants
 * programs in the working folder and in a folder under it. It checks that no relative or empty
 * PATH entry, and no relative extra folder, ever reaches them.
 */
#include "common/program_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "tests/support/temp_data_dir.h"
#include "tests/support/working_folder.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

// Writes a small shell script and sets its mode, creating its folders first; mode 0644 gives a
// file that exists but may not be executed.
void make_file(const fs::path& file, mode_t mode) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\n";
    ::chmod(file.c_str(), mode);
}

// PATH and the working folder for one test, put back afterwards.
class SearchSetting {
  public:
    // Saves PATH before replacing it, so that the destructor can restore it, or unset it when
    // there was none; ScopedWorkingFolder changes the working folder for the same lifetime.
    SearchSetting(const std::string& path, const fs::path& working_folder)
        : folder_(working_folder) {
        if (const char* old = std::getenv("PATH")) old_path_ = old;
        ::setenv("PATH", path.c_str(), 1);
    }
    ~SearchSetting() {
        if (old_path_) {
            ::setenv("PATH", old_path_->c_str(), 1);
        } else {
            ::unsetenv("PATH");
        }
    }
    SearchSetting(const SearchSetting&) = delete;
    SearchSetting& operator=(const SearchSetting&) = delete;

  private:
    // Empty when PATH was unset, which the destructor must tell apart from an empty PATH.
    std::optional<std::string> old_path_;
    testing::ScopedWorkingFolder folder_;
};

TEST(ProgramSearch, FindsExecutableFilesInPathsFoldersInOrderThenInTheExtraOnes) {
    testing::TempDataDir dir;
    const fs::path a = dir.path() / "a";
    const fs::path b = dir.path() / "b";
    const fs::path extra = dir.path() / "extra";
    // a/tool comes first in PATH order but lacks execute permission, so b/tool must win.
    make_file(a / "tool", 0644);  // not executable
    make_file(b / "tool", 0755);
    make_file(extra / "tool", 0755);
    make_file(extra / "admin-tool", 0755);
    // A folder with a program's name must not be taken for the program.
    fs::create_directories(a / "folder-tool");
    const std::string path = a.string() + ":" + b.string();
    const struct {
        std::string name;
        std::string search_path;
        std::vector<fs::path> extra;
        std::optional<fs::path> found;
    } cases[] = {
        {"tool", path, {extra}, b / "tool"},
        {"admin-tool", path, {extra}, extra / "admin-tool"},
        {"admin-tool", path, {}, std::nullopt},
        {"tool", "", {extra}, extra / "tool"},
        {"folder-tool", path, {}, std::nullopt},
        {"missing", path, {extra}, std::nullopt},
        {"b/tool", dir.path().string(), {}, std::nullopt},  // names only
        {"", path, {}, std::nullopt},
        {"tool", "", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_on_path(c.name, c.search_path, c.extra), c.found)
            << c.name << " in " << c.search_path;
    }
    // From here on PATH is "a:b" and the working folder is the temporary folder.
    const SearchSetting setting(path, dir.path());
    EXPECT_EQ(find_program("tool", {extra}), b / "tool");
    EXPECT_EQ(program_to_start("tool"), b / "tool");
    // A name with a slash is returned without a check, even though a/tool is not executable.
    EXPECT_EQ(program_to_start((a / "tool").string()), a / "tool");  // a path stays the caller's
}

// ".", a relative folder and an empty entry all name the working folder or one under it: a
// program planted there is never found, whatever the entries' order.
TEST(ProgramSearch, NeverTakesAProgramFromTheWorkingFolder) {
    testing::TempDataDir dir;
    const fs::path work = dir.path() / "work";
    const fs::path system = dir.path() / "system";
    make_file(work / "tool", 0755);
    make_file(work / "bin" / "tool", 0755);
    make_file(system / "tool", 0755);
    // Each string is a whole PATH: "::" is three empty entries, and "../work" climbs back into the
    // working folder.
    const std::string relative_entries[] = {
        ".", "bin", "", "./", "./bin", "../work", "::", ".:bin:", ":" + std::string("bin") + ":.",
    };
    for (const std::string& entries : relative_entries) {
        const SearchSetting setting(entries, work);
        EXPECT_EQ(find_program("tool"), std::nullopt) << '"' << entries << '"';
        // Relative extra folders are skipped just like relative PATH entries.
        EXPECT_EQ(find_program("tool", {".", "bin"}), std::nullopt) << '"' << entries << '"';
        EXPECT_EQ(program_to_start("tool"), std::nullopt) << '"' << entries << '"';
    }
    // The one absolute entry sits between relative ones, which shows that those are skipped and do
    // not end the search.
    const SearchSetting setting(".:bin::" + system.string() + ":.", work);
    EXPECT_EQ(find_program("tool"), system / "tool");
}

}  // namespace
}  // namespace brisko
