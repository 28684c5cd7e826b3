/*
 * Makes a unique folder under the system temp folder, points BRISKO_DATA_DIR at it while the
 * object lives, then unsets the variable and deletes the folder with everything in it.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace brisko::testing {

// A fresh data folder for one test, set as BRISKO_DATA_DIR and removed afterwards.
class TempDataDir {
  public:
    TempDataDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brisko-test-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in `pattern` in place.
        path_ = ::mkdtemp(pattern.data());
        ::setenv("BRISKO_DATA_DIR", path_.c_str(), 1);
    }
    ~TempDataDir() {
        ::unsetenv("BRISKO_DATA_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace brisko::testing
