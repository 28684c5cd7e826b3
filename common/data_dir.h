#pragma once

#include <filesystem>

namespace brisko {

// The data folder: BRISKO_DATA_DIR when it is set to valid UTF-8 (used unchanged, even empty or
// relative), else $XDG_DATA_HOME/brisko-pos, else $HOME/.local/share/brisko-pos. Looked up anew at
// every call and never created here.
std::filesystem::path data_dir();

// Creates the data folder with its missing parents; false when that failed.
bool create_data_dir(std::error_code& error);

}  // namespace brisko
