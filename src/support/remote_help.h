#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/shell_seam.h"

// Remote help from the tray: starts RustDesk, else AnyDesk, so that support can take over the
// screen. Only a failure reaches the operator, in one warning box.

namespace brisko {

inline constexpr DutchFrench kRemoteHelpTitle{"Hulp op afstand", "Assistance \xC3\xA0 distance"};
inline constexpr DutchFrench kRemoteHelpFailed{
    "Hulp op afstand kon niet worden gestart.",
    "L'assistance \xC3\xA0 distance n'a pas pu \xC3\xAAtre lanc\xC3\xA9"
    "e."};
inline constexpr DutchFrench kRemoteHelpContact{"Bel of mail ons gerust", "Contactez-nous"};
// Neither tool is on this computer, and this system gets no download of one.
inline constexpr DutchFrench kNoRemoteTool{
    "RustDesk of AnyDesk is niet ge\xC3\xAFnstalleerd op deze computer.",
    "RustDesk ou AnyDesk n'est pas install\xC3\xA9 sur cet ordinateur."};

// How remote help finds and starts the tools on this system.
struct RemoteHelpSystem {
    std::function<std::optional<std::filesystem::path>()> find_rustdesk;
    std::function<std::optional<std::filesystem::path>()> find_anydesk;
    // Starts the program without waiting; the system's error text when it did not start.
    std::function<std::optional<std::string>(const std::filesystem::path&)> start;
    // Where the maker's service offers AnyDesk for this system (Windows): without an installed
    // tool, a checked copy in the data folder is started, downloaded first when needed.
    bool offers_download = false;
    // True only for a file that the system reports as validly signed by a trusted publisher
    // (on Windows also: that no other account may change).
    std::function<bool(const std::filesystem::path&)> verify_signature;
};

// This system's way: RustDesk and AnyDesk as installed, started directly.
RemoteHelpSystem this_system_remote_help();

// The warning box's text around an excerpt of the error detail.
std::string remote_help_box_text(bool french, std::string_view error, std::string_view email);

// Thread body of the tray's remote help. A choice made while an earlier one still runs (starting
// a tool or showing its box) is ignored.
void remote_help(const ShellSeam& shell, const RemoteHelpSystem& system = this_system_remote_help(),
                 const std::string& api_base_url = BRISKO_API_BASE_URL);

}  // namespace brisko
