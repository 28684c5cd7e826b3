#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/expected.h"

namespace brisko {

// "BriskoPOS/" and the program version: how every request to the maker's service introduces
// itself.
std::string maker_user_agent();

// The longest reply body kept unless a request sets its own: a reply of the maker's API (such as
// the pairing answer) is a small JSON object.
inline constexpr std::size_t kApiReplyCap = 1'048'576;

inline constexpr std::string_view kJsonContentType = "Content-Type: application/json";

// How a client talks to the maker's service. The defaults are the service's; tests shorten the
// time-outs.
struct HttpOptions {
    std::string user_agent = maker_user_agent();
    std::chrono::milliseconds connect_timeout{15'000};
    // Name look-up, connection, redirects, sending and the whole reply body together.
    std::chrono::milliseconds total_timeout{60'000};
    long max_redirects = 5;
    // The longest reply body kept; the rest of a longer one is not read, and the answer carries
    // the cut body with `cut` set. Every request has a bound: downloads and the status report
    // set theirs.
    std::size_t max_body = kApiReplyCap;
};

// A reply of the server, whatever its status.
struct HttpAnswer {
    HttpAnswer() = default;
    HttpAnswer(long status_code, std::string reply_body)
        : status(status_code), body(std::move(reply_body)) {}

    long status = 0;
    std::string body;
    bool cut = false;    // the body went beyond HttpOptions::max_body and was cut there
    std::string url;     // the URL that gave this reply (after redirects)
    long redirects = 0;  // how many redirects led to it
    // The head came but the body could not be read to its end (it stalled, or the connection
    // closed early): "{url}: {kind}: {details}". `body` holds at most what came before.
    std::optional<std::string> body_failure;
};

// One request: the method, the URL, extra header lines ("Name: value") and the body.
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers;
    std::string body;
};

// The operator's text for a reply whose status counts as a failure: "{url}: status code {status}".
std::string http_status_failure(std::string_view url, long status);

// The same text for `answer`, naming the URL that gave it, and followed by
// " (redirected from {requested_url})" when redirects led there.
std::string http_status_failure(const HttpAnswer& answer, std::string_view requested_url);

// A client for the maker's service (libcurl on Linux, WinHTTP on Windows): redirects followed, no
// proxy (neither configured nor from the environment), TLS with the system's certificates and
// host-name checks, http and https only. One client serves one thread; make a fresh one for each
// job.
class HttpClient {
  public:
    explicit HttpClient(HttpOptions options = {});
    ~HttpClient();
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;

    // The server's answer, or "{url}: {kind of failure}: {details}" when no answer came or its
    // body could not be read to its end.
    Expected<HttpAnswer> send(const HttpRequest& request);

    // As `send`, but a reply whose body could not be read to its end is still an answer, with
    // `body_failure` set: for callers that tell a broken body from no reply at all.
    Expected<HttpAnswer> exchange(const HttpRequest& request);

    // POSTs `json` with the JSON content type.
    Expected<HttpAnswer> post_json(const std::string& url, std::string json);

    Expected<HttpAnswer> get(const std::string& url);

  private:
    struct Handle;
    HttpOptions options_;
    std::unique_ptr<Handle> handle_;
};

// A new client with the maker's-service settings; nothing is shared between two of them.
inline HttpClient http_client() {
    return HttpClient();
}

}  // namespace brisko
