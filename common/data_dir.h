#pragma once

#include <filesystem>
#include <system_error>

namespace brisko {

// The data folder: BRISKO_DATA_DIR when it is set to valid Unicode (used unchanged, even empty or
// relative), else the system's default: "C:\Brisko" on Windows, $XDG_DATA_HOME/brisko-pos or
// else $HOME/.local/share/brisko-pos elsewhere. Looked up anew at every call and never created
// here.
std::filesystem::path data_dir();

// Creates the data folder with its missing parents; false when that failed.
bool create_data_dir(std::error_code& error);

}  // namespace brisko
