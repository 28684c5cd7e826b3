/*
 * Sets up RustDesk as remote support: ensure_rustdesk returns at once when the program, its id and
 * the relay setting are all in place; otherwise it asks the attempt record whether today's limits
 * allow another try, counts the try, downloads and checks an installer when no program is
 * installed, writes the PowerShell script into the data folder and hands both, named by their
 * SHA-256 digests, to the system's elevated run. The outcome goes only to the log. The two thread
 * bodies run this set-up and then push the remote-support id to the till page.
 */
#include "support/remote_setup.h"

#include <ctime>
#include <fstream>
#include <thread>

#include "common/data_dir.h"
#include "common/environment.h"
#include "common/file_io.h"
#include "common/log.h"
#include "common/utf8.h"
#include "common/utf8_path.h"
#include "support/attempt_record.h"
#include "support/remote_support_id.h"
#include "support/rustdesk_files.h"
#include "support/rustdesk_script.h"
#include "support/touch_keyboard.h"
#include "support/windows_program.h"
#include "update/digest.h"

namespace brisko {

namespace fs = std::filesystem;

namespace {

// Attempts already made today, and whether the record holds the next one back.
bool limits_allow_attempt(std::string_view today, std::uint32_t& attempts) {
    const fs::path record = rustdesk_attempt_path();
    std::optional<std::string> text = read_remote_support_file(record);
    // A record that is not valid UTF-8 is treated as absent and parsed as an empty text.
    if (text && !is_valid_utf8(*text)) text.reset();
    attempts = attempts_today(text.value_or(""), today);

    // Stays empty when the record's write time cannot be read, for instance when no record exists
    // yet; the pause is then left unknown to attempt_allowed instead of failing.
    std::optional<std::chrono::milliseconds> since_written;
    std::error_code error;
    const fs::file_time_type written = fs::last_write_time(record, error);
    if (!error) {
        since_written = std::chrono::duration_cast<std::chrono::milliseconds>(
            fs::file_time_type::clock::now() - written);
    }
    // Per the tests, one attempt written 300 s ago is held back while 660 s ago allows the second,
    // three attempts today block any further one, and a write time in the future holds nothing
    // back.
    return attempt_allowed(attempts, since_written);
}

// Replaces `path` with `bytes` as they are; false when that failed.
bool write_whole(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before checking fail() means a failed flush on close is reported too, not only a
    // failed open or write.
    out.close();
    return !out.fail();
}

// The installer from the maker's service into `installer`, checked: the digest of what was
// written, or nothing (logged).
std::optional<std::string> download_installer(const RemoteSetupSettings& settings,
                                              const RemoteSetupSystem& system,
                                              const fs::path& installer) {
    const std::string url = settings.api_base_url + "/downloads/RustDesk.exe";
    Expected<HttpAnswer> answer = HttpClient(settings.http).get(url);
    if (!answer) {
        write_log(std::string(kNotDownloaded) + ": " + answer.error());
        return std::nullopt;
    }
    // Any status of 400 and above is a refusal; after a redirect the logged text names both URLs,
    // e.g. "…/mirror/RustDesk.exe: status code 404 (redirected from …/downloads/RustDesk.exe)".
    if (answer->status >= 400) {
        write_log(std::string(kNotDownloaded) + ": " + http_status_failure(*answer, url));
        return std::nullopt;
    }
    std::string& body = answer->body;
    // The digest below is taken of this same cut body, so it matches exactly what gets written to
    // disk.
    if (body.size() > kRustDeskDownloadCap) body.resize(kRustDeskDownloadCap);
    // It runs as administrator: no other account may change it once written.
    if (!looks_like_windows_program(body) || replace_private_file(installer, body)) {
        write_log(kInstallerNotSaved);
        return std::nullopt;
    }
    // A system with no signature check never accepts the installer; a rejected file is removed so
    // that a later step cannot pick it up.
    if (!system.verify_signature || !system.verify_signature(installer)) {
        std::error_code ignored;
        fs::remove(installer, ignored);
        write_log(kInstallerNotSaved);
        return std::nullopt;
    }
    // The elevated step takes the installer over only when its content still has this digest.
    return sha256_hex(body);
}

}  // namespace

// Only the body cap is set; timeouts and the user agent keep HttpOptions' defaults.
HttpOptions rustdesk_download_options() {
    HttpOptions options;
    options.max_body = kRustDeskDownloadCap;
    return options;
}

// E.g. APPDATA "C:/Users/A/AppData/Roaming" gives …/Roaming/RustDesk/config; with APPDATA unset
// the result is <temp>/rd-cfg.
fs::path user_config_dir(const std::optional<std::string>& appdata, const fs::path& temp_dir) {
    if (appdata) return path_from_utf8(*appdata) / "RustDesk" / "config";
    return temp_dir / "rd-cfg";
}

// Checks run in order: a start error, then a non-zero exit (its error output made valid UTF-8, bad
// bytes becoming U+FFFD), then the relay check, then the id. A start error is therefore reported
// even when the id and server look fine.
std::string set_up_outcome_line(const ElevatedRun& run, std::string_view id, bool server_ok,
                                std::string_view relay) {
    if (run.start_error) return "RustDesk-installatie mislukt: " + *run.start_error;
    if (run.exit_code != 0) {
        return "RustDesk-installatie mislukt of geweigerd: " + lossy_utf8(run.error_output);
    }
    if (!server_ok) {
        return "RustDesk: serverinstelling " + std::string(relay) +
               " kon niet worden gecontroleerd; morgen opnieuw.";
    }
    if (!id.empty()) {
        return "RustDesk ge\xC3\xAFnstalleerd en ingesteld op " + std::string(relay) + ", ID " +
               std::string(id) + ".";
    }
    return "RustDesk ge\xC3\xAFnstalleerd, maar het ID is nog niet bekend.";
}

void ensure_rustdesk(const RemoteSetupSettings& settings, const RemoteSetupSystem& system) {
    const std::string& relay = settings.relay.host;
    // A system without find_program counts as having no program installed, which sends the set-up
    // down the download path.
    const auto find_program = [&system] {
        return system.find_program ? system.find_program() : std::nullopt;
    };
    // All three conditions are needed: a server file naming another relay fails rustdesk_server_ok
    // and leads to a new attempt.
    if (find_program() && !read_rustdesk_id().empty() && rustdesk_server_ok(relay)) return;

    const std::string today = local_date(std::time(nullptr));
    std::uint32_t attempts = 0;
    // The supported check comes after the limits but before anything is written, so an unsupported
    // system counts no attempt.
    if (!limits_allow_attempt(today, attempts)) return;
    if (!system.supported) {
        if (system.note_unsupported) system.note_unsupported();
        return;
    }

    std::error_code ignored;
    std::error_code folder_error;
    create_data_dir(folder_error);
    // The try is counted before any step that can fail, so a refused download or an unsaved script
    // still uses up one of the day's attempts.
    write_whole(rustdesk_attempt_path(), attempt_record_text(today, attempts + 1ULL));
    write_log("RustDesk-instelling: poging " + std::to_string(attempts + 1ULL) + " van vandaag");
    write_log(kSettingUp);
    // What runs as administrator is written only into a data folder that no other account can
    // change (and nothing is downloaded for a folder that could not be made).
    if (folder_error) {
        write_log(std::string(kScriptNotSaved) + ": " + folder_error.message());
        return;
    }

    const fs::path installer = rustdesk_installer_path();
    std::optional<std::string> installer_digest;
    // Downloads only when no program is found; otherwise installer_digest stays empty, and the
    // elevated command names no installer even if an old file lies there.
    if (!find_program()) {
        installer_digest = download_installer(settings, system, installer);
        if (!installer_digest) return;
    }

    std::error_code no_temp;
    fs::path temp = fs::temp_directory_path(no_temp);
    const ScriptPaths paths{rustdesk_transcript_path().string(),
                            user_config_dir(environment_value("APPDATA"), temp).string(),
                            rustdesk_id_path().string(), rustdesk_server_path().string()};
    const std::string script = rustdesk_script(paths, settings.relay);
    // A true result means the script was not saved: the run stops before elevation and leaves any
    // installer file in place.
    if (replace_private_file(rustdesk_script_path(), script)) {
        write_log(kScriptNotSaved);
        return;
    }

    // The digests let the elevated step accept the script and installer only as they were written
    // here.
    const ElevatedFiles files{data_dir().string(), sha256_hex(script), installer_digest};
    // Without run_elevated the outcome is logged as the start failure "RustDesk-installatie
    // mislukt: niet beschikbaar".
    const ElevatedRun run = system.run_elevated
                                ? system.run_elevated(elevated_launch_command(files))
                                : ElevatedRun{std::string("niet beschikbaar"), 0, {}};
    // The id and server are read after the run, so they reflect what the script wrote.
    write_log(set_up_outcome_line(run, read_rustdesk_id(), rustdesk_server_ok(relay), relay));
    // Removed after every run, whether it was downloaded now or left over; the early returns above
    // leave it in place.
    fs::remove(installer, ignored);
}

RemoteSetupJob built_in_remote_setup_job() {
    RemoteSetupJob job;
    job.enable_touch_keyboard = [] { enable_touch_keyboard(); };
    return job;
}

void delayed_remote_setup(ShellSeam shell, RemoteSetupJob job) {
    // Waits the whole delay, 45 s by default, before reading or writing anything.
    std::this_thread::sleep_for(job.delay);
    ensure_rustdesk(job.settings, job.system);
    push_remote_id(shell);
}

void after_activation_setup(ShellSeam shell, RemoteSetupJob job) {
    // The touch keyboard comes first, since the set-up after it may run for many minutes.
    if (job.enable_touch_keyboard) job.enable_touch_keyboard();
    ensure_rustdesk(job.settings, job.system);
    push_remote_id(shell);
}

}  // namespace brisko
