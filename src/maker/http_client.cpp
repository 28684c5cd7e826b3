/*
 * The platform-independent part of the client: the user-agent text, the operator's status-failure
 * texts, and the request helpers built over the platform's `exchange`. `send` turns a reply whose
 * body broke off into a failure of the whole request. `post_json` and `get` only build the request
 * for `send`.
 */
#include "maker/http_client.h"

#ifndef BRISKO_VERSION
#error "BRISKO_VERSION must be set by the build"
#endif

namespace brisko {

std::string maker_user_agent() {
    return "BriskoPOS/" BRISKO_VERSION;
}

std::string http_status_failure(std::string_view url, long status) {
    return std::string(url) + ": status code " + std::to_string(status);
}

std::string http_status_failure(const HttpAnswer& answer, std::string_view requested_url) {
    std::string text = http_status_failure(answer.url, answer.status);
    if (answer.redirects > 0) text += " (redirected from " + std::string(requested_url) + ")";
    return text;
}

Expected<HttpAnswer> HttpClient::send(const HttpRequest& request) {
    Expected<HttpAnswer> answer = exchange(request);
    if (answer && answer->body_failure) return Failure{*answer->body_failure};
    return answer;
}

Expected<HttpAnswer> HttpClient::post_json(const std::string& url, std::string json) {
    // The content-type line is the only extra header given; the libcurl exchange adds an empty
    // "Expect:" line after it.
    return send({"POST", url, {std::string(kJsonContentType)}, std::move(json)});
}

Expected<HttpAnswer> HttpClient::get(const std::string& url) {
    return send({"GET", url, {}, {}});
}

}  // namespace brisko
