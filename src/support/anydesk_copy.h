#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/expected.h"
#include "maker/http_client.h"
#include "support/remote_help.h"

// AnyDesk kept in the data folder, for systems where the maker's service offers it: the checked
// copy, downloaded anew when it is missing, too small or not signed.

namespace brisko {

inline constexpr std::size_t kAnyDeskDownloadCap = 104'857'600;
inline constexpr std::string_view kNotAProgram = "Het gedownloade bestand is geen programma";

// The download's own client: five minutes for the whole request, no user agent of ours, the
// body read up to kAnyDeskDownloadCap.
HttpOptions anydesk_download_options();

// The copy to start, or the operator's error text. Creates the data folder.
Expected<std::filesystem::path> kept_anydesk(const RemoteHelpSystem& system,
                                             const std::string& api_base_url,
                                             const HttpOptions& http = anydesk_download_options());

}  // namespace brisko
