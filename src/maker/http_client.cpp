#include "maker/http_client.h"

#include <curl/curl.h>

#include <mutex>

#ifndef BRISKO_VERSION
#error "BRISKO_VERSION must be set by the build"
#endif

namespace brisko {

namespace {

struct CurlEasyFree {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct CurlListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListFree>;

// libcurl's global set-up is not safe to race with a first easy handle on another thread.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The kind of a transport failure, in the operator's words.
const char* failure_kind(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "naam niet gevonden";
        case CURLE_COULDNT_CONNECT:
            return "verbinding mislukt";
        case CURLE_OPERATION_TIMEDOUT:
            return "time-out";
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
            return "TLS mislukt";
        case CURLE_TOO_MANY_REDIRECTS:
            return "te veel doorverwijzingen";
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return "ongeldige URL";
        case CURLE_SEND_ERROR:
            return "verzenden mislukt";
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_WEIRD_SERVER_REPLY:
            return "ontvangen mislukt";
        default:
            return "aanvraag mislukt";
    }
}

struct BodySink {
    HttpAnswer* answer;
    std::size_t limit;
};

// Keeps the body up to its limit; a longer one ends the transfer (libcurl's write error), so
// that a huge reply is never read whole.
size_t append_body(char* data, size_t size, size_t count, void* target) {
    auto* sink = static_cast<BodySink*>(target);
    std::string& body = sink->answer->body;
    const std::size_t bytes = size * count;
    const std::size_t room = sink->limit - body.size();
    if (bytes > room) {
        body.append(data, room);
        sink->answer->cut = true;
        return 0;
    }
    body.append(data, bytes);
    return bytes;
}

}  // namespace

struct HttpClient::Handle {
    std::unique_ptr<CURL, CurlEasyFree> curl;
    char error[CURL_ERROR_SIZE] = {};
};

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

HttpClient::HttpClient(HttpOptions options)
    : options_(std::move(options)), handle_(std::make_unique<Handle>()) {
    init_curl_once();
    handle_->curl.reset(curl_easy_init());
}

HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

Expected<HttpAnswer> HttpClient::send(const HttpRequest& request) {
    CURL* curl = handle_ ? handle_->curl.get() : nullptr;
    if (!curl) return Failure{request.url + ": aanvraag mislukt: libcurl kon niet starten"};
    curl_easy_reset(curl);
    handle_->error[0] = '\0';

    HttpAnswer answer;
    BodySink sink{&answer, options_.max_body};
    CurlList headers;
    for (const auto& line : request.headers) {
        curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
        if (!longer) return Failure{request.url + ": aanvraag mislukt: geen geheugen"};
        headers.release();
        headers.reset(longer);
    }
    // Small bodies go at once; waiting for "100 Continue" only costs a round trip.
    if (curl_slist* longer = curl_slist_append(headers.get(), "Expect:")) {
        headers.release();
        headers.reset(longer);
    }

    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, handle_->error);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options_.user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options_.connect_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.total_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options_.max_redirects);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Direct connections only: an empty proxy also ignores http_proxy and friends.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    // Certificate and host-name checks stay as libcurl starts them: on.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        if (request.method != "POST") {
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
    }

    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && answer.cut)) {
        const std::string details = handle_->error[0] ? handle_->error : curl_easy_strerror(code);
        return Failure{request.url + ": " + failure_kind(code) + ": " + details};
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &answer.redirects);
    const char* effective = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
    answer.url = effective != nullptr ? effective : request.url;
    return answer;
}

Expected<HttpAnswer> HttpClient::post_json(const std::string& url, std::string json) {
    return send({"POST", url, {"Content-Type: application/json"}, std::move(json)});
}

Expected<HttpAnswer> HttpClient::get(const std::string& url) {
    return send({"GET", url, {}, {}});
}

}  // namespace brisko
