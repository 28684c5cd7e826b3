#include "update/update_check.h"

#include <optional>
#include <thread>

#include "common/config.h"
#include "update/digest.h"
#include "update/installer_file.h"
#include "update/latest.h"
#include "update/update_texts.h"
#include "update/update_url.h"
#include "update/version.h"

namespace brisko {

std::atomic<bool> UPDATE_RUNNING{false};

namespace {

constexpr std::chrono::seconds kConnectTimeout{15};
constexpr std::chrono::seconds kRequestTimeout{300};

std::uint64_t unix_seconds_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

// One GET; a reply of status 400 or more counts as a failure, as does no reply or a body that
// could not be read.
Expected<HttpAnswer> get(HttpClient& client, const std::string& url) {
    auto answer = client.get(url);
    if (!answer) return answer;
    if (answer->status >= 400) return Failure{http_status_failure(*answer, url)};
    return answer;
}

// One check from its client on: the failure's detail, or nothing when it ended another way (up to
// date, a payment, a No, or the installer started).
class Check {
  public:
    Check(const UpdateHost& host, const UpdateDialogs& dialogs, bool interactive,
          const UpdateSettings& settings)
        : host_(host), dialogs_(dialogs), interactive_(interactive), client_(settings.http) {}

    std::optional<std::string> run() {
        const std::string url = manifest_url(update_base_url(), unix_seconds_now());
        const auto reply = client_.exchange({"GET", url, {}, {}});
        if (!reply) return with_detail(kNoConnection, reply.error());
        if (reply->status >= 400) {
            return with_detail(kNoConnection, http_status_failure(*reply, url));
        }
        // The reply came but its body did not: unreadable, with the read's own text.
        if (reply->body_failure) return with_detail(kUnreadableAnswer, *reply->body_failure);
        const auto latest = read_latest(reply->body);
        if (!latest) {
            return with_detail(kUnreadableAnswer, std::string(kJsonFailure) + latest.error());
        }
        if (!is_newer(latest->version, kRunningVersion)) {
            if (interactive_) inform(up_to_date_text(french(), kRunningVersion));
            return std::nullopt;
        }
        const auto link = checked_download_link(latest->url, update_base_url());
        if (!link) return link.error();
        if (host_.payment_in_progress && host_.payment_in_progress()) {
            if (interactive_) inform(std::string(kPaymentRunning.in(french())));
            return std::nullopt;
        }
        if (!ask(*latest)) return std::nullopt;
        return install(*latest, *link);
    }

  private:
    bool french() const { return host_.is_french && host_.is_french(); }

    void inform(const std::string& text) const {
        if (dialogs_.show_message)
            dialogs_.show_message(std::string(kUpdatesTitle.in(french())), text, false);
    }

    bool ask(const Latest& latest) const {
        if (!dialogs_.ask_yes_no) return false;
        const bool fr = french();
        const std::string* notes = latest.notes ? &*latest.notes : nullptr;
        return dialogs_.ask_yes_no(std::string(kNewVersionTitle.in(fr)),
                                   question_text(fr, latest.version, kRunningVersion, notes));
    }

    std::optional<std::string> install(const Latest& latest, const std::string& link) {
        const auto download = get(client_, link);
        if (!download) return with_detail(kDownloadFailed, download.error());
        if (!digest_matches(sha256_hex(download->body), latest.sha256)) {
            return std::string(kDigestMismatch);
        }
        const auto saved =
            save_installer(temporary_folder(), installer_file_name(latest.version), download->body);
        if (!saved) return with_detail(kSaveFailed, saved.error());
        if (const auto started = start_installer(*saved); !started) {
            return with_detail(kStartFailed, started.error());
        }
        if (host_.exit_program) host_.exit_program();
        return std::nullopt;
    }

    const UpdateHost& host_;
    const UpdateDialogs& dialogs_;
    bool interactive_;
    HttpClient client_;
};

}  // namespace

HttpOptions update_http_options() {
    HttpOptions options;
    options.connect_timeout = kConnectTimeout;
    options.total_timeout = kRequestTimeout;
    options.max_redirects = 5;
    options.max_body = kMaxInstallerBytes;
    return options;
}

void run_update_check(const UpdateHost& host, bool interactive, const UpdateSettings& settings) {
    if (UPDATE_RUNNING.exchange(true)) return;
    // The owner is looked up once and owns every box of this check.
    const UpdateDialogs dialogs = host.dialogs ? host.dialogs() : UpdateDialogs{};
    const std::optional<std::string> failure = Check(host, dialogs, interactive, settings).run();
    // A failure frees the way before its box, so a new check may start while it is open.
    UPDATE_RUNNING = false;
    if (failure && interactive && dialogs.show_message) {
        const bool french = host.is_french && host.is_french();
        dialogs.show_message(std::string(kUpdatesTitle.in(french)), failure_text(french, *failure),
                             true);
    }
}

void start_update_check(UpdateHost host, bool interactive, UpdateSettings settings) {
    // A thread that cannot start ends the process, as every failed thread start does.
    std::thread([host = std::move(host), interactive, settings = std::move(settings)] {
        run_update_check(host, interactive, settings);
    }).detach();
}

void delayed_update_check(UpdateHost host, UpdateSettings settings) {
    std::this_thread::sleep_for(settings.delay);
    if (!load_config()) return;
    start_update_check(std::move(host), false, std::move(settings));
}

}  // namespace brisko
