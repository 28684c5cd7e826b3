#include "maker/http_client.h"
#include "maker/http_failure_kinds.h"

#include <curl/curl.h>

#include <mutex>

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

// The kind of a transport failure. A time-out before the connection stood is a failed
// connection; after it, a network error. libcurl names an unknown scheme (of the URL or of a
// redirect) and a status line it cannot read alike: the latter comes on a connection that gave
// no status. A reply that it found malformed has a bad status line when no status came, else a
// bad header.
const char* failure_kind(CURLcode code, bool connected, bool status_read) {
    switch (code) {
        case CURLE_URL_MALFORMAT:
            return http_failure::kBadUrl;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return connected && !status_read ? http_failure::kBadStatus
                                             : http_failure::kUnknownScheme;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return http_failure::kDnsFailed;
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
            return http_failure::kConnectionFailed;
        case CURLE_OPERATION_TIMEDOUT:
            return connected ? http_failure::kNetworkError : http_failure::kConnectionFailed;
        case CURLE_TOO_MANY_REDIRECTS:
            return http_failure::kTooManyRedirects;
        case CURLE_WEIRD_SERVER_REPLY:
            return status_read ? http_failure::kBadHeader : http_failure::kBadStatus;
        case CURLE_GOT_NOTHING:  // not even a status line
            return http_failure::kBadStatus;
        default:
            return http_failure::kNetworkError;
    }
}

bool is_followed_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Watches the heads as they come, to know whether the final reply's head was read: a failure
// after it is a broken body, not a missing reply.
struct HeadWatch {
    long status = 0;
    bool location = false;
    bool final_head = false;
};

bool is_location(std::string_view header_line) {
    constexpr std::string_view kName = "location:";
    if (header_line.size() < kName.size()) return false;
    for (std::size_t i = 0; i < kName.size(); ++i) {
        const char c = header_line[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kName[i]) return false;
    }
    return true;
}

size_t note_header(char* data, size_t size, size_t count, void* target) {
    auto* watch = static_cast<HeadWatch*>(target);
    const std::size_t bytes = size * count;
    const std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        *watch = {};
        const auto space = line.find(' ');
        if (space != std::string_view::npos) {
            for (std::size_t i = space + 1; i < line.size() && i < space + 4; ++i) {
                if (line[i] < '0' || line[i] > '9') break;
                watch->status = watch->status * 10 + (line[i] - '0');
            }
        }
    } else if (is_location(line)) {
        watch->location = true;
    } else if (line == "\r\n" || line == "\n") {
        const bool interim = watch->status >= 100 && watch->status < 200;
        const bool redirect = watch->location && is_followed_redirect(watch->status);
        watch->final_head = !interim && !redirect;
    }
    return bytes;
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

HttpClient::HttpClient(HttpOptions options)
    : options_(std::move(options)), handle_(std::make_unique<Handle>()) {
    init_curl_once();
    handle_->curl.reset(curl_easy_init());
}

HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

Expected<HttpAnswer> HttpClient::exchange(const HttpRequest& request) {
    CURL* curl = handle_ ? handle_->curl.get() : nullptr;
    if (!curl) {
        return Failure{request.url + ": " + http_failure::kNetworkError +
                       ": libcurl kon niet starten"};
    }
    curl_easy_reset(curl);
    handle_->error[0] = '\0';

    HttpAnswer answer;
    BodySink sink{&answer, options_.max_body};
    HeadWatch head;
    CurlList headers;
    for (const auto& line : request.headers) {
        curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
        if (!longer) {
            return Failure{request.url + ": " + http_failure::kNetworkError + ": geen geheugen"};
        }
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
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, note_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &head);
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
        curl_off_t connect_time = 0;
        curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connect_time);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        std::string failure =
            request.url + ": " + failure_kind(code, connect_time > 0, status != 0) + ": " + details;
        if (!head.final_head) return Failure{std::move(failure)};
        answer.body_failure = std::move(failure);
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &answer.redirects);
    const char* effective = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
    answer.url = effective != nullptr ? effective : request.url;
    return answer;
}

}  // namespace brisko
