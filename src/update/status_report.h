#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "common/config.h"
#include "common/expected.h"
#include "maker/http_client.h"

// The status report: while the background services run, the till tells the maker's service its
// token and remote-support id, at once and then ten minutes after each report.

namespace brisko {

// The longest reply read; a longer one is logged as an empty text.
inline constexpr std::size_t kStatusReplyCap = 10'485'760;
// The log line of each report starts with one of these.
inline constexpr std::string_view kReported = "IP doorgegeven: ";
inline constexpr std::string_view kReportedWithCode = "IP doorgeven gaf code ";
inline constexpr std::string_view kNotReported = "Kon IP niet doorgeven: ";

// The maker's-service client, reading at most kStatusReplyCap bytes of a reply.
HttpOptions status_http_options();

struct StatusReportOptions {
    std::string api_base_url = BRISKO_API_BASE_URL;  // when the pairing names no API
    std::chrono::milliseconds interval{600'000};     // from the end of one report to the next
    HttpOptions http = status_http_options();
    std::function<std::string()> remote_id;  // the remote-support id; "" when there is none
};

// This build's API, the ten minutes and the real remote-support id.
StatusReportOptions built_in_status_report();

// {"anydesk_id":ID,"token":TOKEN}, or {"token":TOKEN} without an id: compact, keys in byte order.
std::string status_body(std::string_view token, std::string_view remote_id);

// The API base: `api_url` trimmed when that leaves text, else `built_in`; trailing "/" removed.
std::string status_base(std::string_view api_url, std::string_view built_in);

// A reply's body as logged, as every text from outside is (controls escaped, cut after 200
// characters); "" when it was longer than kStatusReplyCap or could not be read to its end.
std::string status_reply_text(const HttpAnswer& answer);

// The log line of one report.
std::string status_log_line(const Expected<HttpAnswer>& answer);

// One report: posts the body and logs the outcome.
void report_status(const Config& config, const StatusReportOptions& options);

// Thread body: reports for ever, the first at once. Ends only with the process.
[[noreturn]] void ip_sync_loop(Config config,
                               StatusReportOptions options = built_in_status_report());

}  // namespace brisko
