/*
 * Builds and sends the periodic status report: a JSON body with the token and an optional
 * remote-support id is POSTed to the chosen API base plus /ip-sync, and the outcome becomes one
 * log line. report_status does one round; ip_sync_loop repeats it, sleeping the interval after
 * each round.
 */
#include "update/status_report.h"

#include <nlohmann/json.hpp>
#include <thread>

#include "common/log.h"
#include "common/log_text.h"
#include "common/utf8.h"
#include "support/remote_support_id.h"

namespace brisko {

HttpOptions status_http_options() {
    HttpOptions options;
    options.max_body = kStatusReplyCap;
    return options;
}

StatusReportOptions built_in_status_report() {
    StatusReportOptions options;
    options.remote_id = [] { return remote_support_id(); };
    return options;
}

std::string status_body(std::string_view token, std::string_view remote_id) {
    nlohmann::json body = nlohmann::json::object();  // a sorted map: keys in byte order
    body["token"] = std::string(token);
    if (!remote_id.empty()) body["anydesk_id"] = std::string(remote_id);
    // Compact output with UTF-8 kept as is; bytes that are not valid UTF-8 are replaced instead of
    // making dump throw.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string status_base(std::string_view api_url, std::string_view built_in) {
    std::string_view base = trim_unicode_whitespace(api_url);
    // Only an empty or all-blank URL falls back; "/" is used and leaves an empty base once its
    // slash is stripped.
    if (base.empty()) base = built_in;
    while (base.ends_with('/')) base.remove_suffix(1);
    return std::string(base);
}

std::string status_reply_text(const HttpAnswer& answer) {
    // A reply cut at the cap or broken off logs no text at all, rather than the part that arrived.
    if (answer.cut || answer.body_failure) return "";
    return log_value(answer.body);
}

std::string status_log_line(const Expected<HttpAnswer>& answer) {
    if (!answer) return std::string(kNotReported) + answer.error();
    if (answer->status >= 400) {
        return std::string(kReportedWithCode) + std::to_string(answer->status) + ": " +
               status_reply_text(*answer);
    }
    return std::string(kReported) + status_reply_text(*answer);
}

void report_status(const Config& config, const StatusReportOptions& options) {
    // Without a lookup function the body carries no id.
    const std::string remote_id = options.remote_id ? options.remote_id() : "";
    const std::string body = status_body(config.token, remote_id);
    HttpClient client(options.http);
    const std::string url = status_base(config.api_url, options.api_base_url) + "/ip-sync";
    // A reply whose body broke off is still a reply: it is logged with an empty text.
    write_log(
        status_log_line(client.exchange({"POST", url, {std::string(kJsonContentType)}, body})));
}

void ip_sync_loop(Config config, StatusReportOptions options) {
    while (true) {
        // The remote id is looked up again on each round, so a changed id is sent with the next
        // report.
        report_status(config, options);
        std::this_thread::sleep_for(options.interval);
    }
}

}  // namespace brisko
