#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "maker/http_client.h"
#include "support/relay_settings.h"
#include "support/shell_seam.h"

// The remote-support set-up: RustDesk installed as a service and tied to the maker's relay, at
// most three attempts a day, ten minutes apart. The steps that only Windows can take sit behind
// RemoteSetupSystem; the rest (limits, download checks, script, outcome) is the same everywhere.

namespace brisko {

inline constexpr std::size_t kRustDeskDownloadCap = 209'715'200;
inline constexpr std::string_view kNotDownloaded = "Kon RustDesk niet downloaden";
inline constexpr std::string_view kInstallerNotSaved = "Kon RustDesk-installer niet opslaan";
inline constexpr std::string_view kScriptNotSaved = "Kon RustDesk-script niet opslaan";
inline constexpr std::string_view kSettingUp = "RustDesk installeren/instellen...";
inline constexpr std::string_view kNotOnThisSystem =
    "RustDesk-instelling wordt op dit systeem niet gedaan.";

// How the elevated script run ended.
struct ElevatedRun {
    std::optional<std::string> start_error;  // PowerShell did not start: the system's text
    int exit_code = 0;
    std::string error_output;  // PowerShell's error output, as bytes
};

// What the set-up needs of the operating system. Windows fills every entry; on other systems
// `supported` is false and the set-up stops before an attempt is counted.
struct RemoteSetupSystem {
    bool supported = false;
    // Logs, once per process, that the set-up is not done on this system.
    std::function<void()> note_unsupported;
    // The installed RustDesk program.
    std::function<std::optional<std::filesystem::path>()> find_program;
    // True only for a file that the system reports as validly signed by a trusted publisher.
    std::function<bool(const std::filesystem::path&)> verify_signature;
    // Runs "powershell -NoProfile -NonInteractive -Command <command>" and waits for it.
    std::function<ElevatedRun(const std::string& command)> run_elevated;
};

// This system's side of the set-up.
RemoteSetupSystem this_system_remote_setup();

// The maker's-service client, the installer's body read up to kRustDeskDownloadCap.
HttpOptions rustdesk_download_options();

struct RemoteSetupSettings {
    RelaySettings relay = built_in_relay();
    std::string api_base_url = BRISKO_API_BASE_URL;
    HttpOptions http = rustdesk_download_options();
};

// The operator's RustDesk configuration folder: APPDATA\RustDesk\config, else rd-cfg in the
// temporary folder.
std::filesystem::path user_config_dir(const std::optional<std::string>& appdata,
                                      const std::filesystem::path& temp_dir);

// The log line of a finished run: `id` and `server_ok` are read after it.
std::string set_up_outcome_line(const ElevatedRun& run, std::string_view id, bool server_ok,
                                std::string_view relay);

// Brings this PC to the installed state when it is not there and the limits allow an attempt.
// Reports only to the log; may run for many minutes on Windows.
void ensure_rustdesk(const RemoteSetupSettings& settings = {},
                     const RemoteSetupSystem& system = this_system_remote_setup());

// What the two thread bodies run; tests shorten the delay and replace the system.
struct RemoteSetupJob {
    RemoteSetupSettings settings;
    RemoteSetupSystem system = this_system_remote_setup();
    std::chrono::milliseconds delay{45'000};
    std::function<void()> enable_touch_keyboard;  // after a pairing, before the set-up
};

// The job of this build: its relay and API, this system, the touch keyboard.
RemoteSetupJob built_in_remote_setup_job();

// Thread body started with the background services: waits `job.delay`, sets up, then hands the
// remote-support id to the till page.
void delayed_remote_setup(ShellSeam shell, RemoteSetupJob job = built_in_remote_setup_job());

// Thread body started after a pairing: the touch keyboard, the set-up, the id to the till page.
void after_activation_setup(ShellSeam shell, RemoteSetupJob job = built_in_remote_setup_job());

}  // namespace brisko
