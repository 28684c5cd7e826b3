#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/expected.h"

namespace brisko {

// "Brisko-POS-Setup-" + the version with only ".", ASCII digits and ASCII letters kept + ".exe":
// whatever the manifest says, the name never leaves the folder it is put in.
std::string installer_file_name(std::string_view version);

// The user's temporary folder: as Windows reports it (GetTempPath2W where Windows has it, else
// GetTempPathW), whatever its length; elsewhere $TMPDIR when set and not empty, else /tmp.
std::filesystem::path temporary_folder();

// Writes `bytes` as `folder`/`name`, owner-only and executable for the owner. The file is always
// a new one of our own: written under a fresh name in the same folder and then renamed over
// whatever had the name, so a planted link or file is replaced, never followed or reused. The
// failure is the system's error text.
Expected<std::filesystem::path> save_installer(const std::filesystem::path& folder,
                                               const std::string& name, std::string_view bytes);

// Starts the installer with the arguments "/S" and "/RUN" and does not wait for it, never through
// a command interpreter: on Windows through the shell's start, which raises the consent prompt
// for an installer that requires administrator rights; elsewhere directly. The failure is the
// system's error text.
Expected<bool> start_installer(const std::filesystem::path& program);

}  // namespace brisko
