#include <windows.h>
// windows.h first: winhttp.h needs its types.
#include <winhttp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "common/wide_text.h"
#include "maker/http_client.h"
#include "maker/http_failure_kinds.h"
#include "maker/redirect_target.h"

namespace brisko {

namespace {

using Clock = std::chrono::steady_clock;

struct InternetClose {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetClose>;

// The step of a request that failed: it decides the kind of failure where the error does not.
enum class Step { kUrl, kConnect, kSend, kReceive };

// Winsock's own codes, as Wine's WinHTTP passes some of them on.
constexpr DWORD kSocketTimedOut = 10060;  // WSAETIMEDOUT
constexpr DWORD kSocketRefused = 10061;   // WSAECONNREFUSED

// The kind of a transport failure; where the error does not say, the step decides. WinHTTP
// connects while it sends the request, so a time-out until the reply's head is a failed
// connection when it came while sending.
const char* failure_kind(DWORD code, Step step) {
    switch (code) {
        case ERROR_WINHTTP_INVALID_URL:
            return http_failure::kBadUrl;
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
            return http_failure::kUnknownScheme;
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return http_failure::kDnsFailed;
        case kSocketRefused:
        case ERROR_WINHTTP_CANNOT_CONNECT:
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
            return http_failure::kConnectionFailed;
        case kSocketTimedOut:
        case ERROR_TIMEOUT:
        case ERROR_WINHTTP_TIMEOUT:
            return step == Step::kReceive ? http_failure::kNetworkError
                                          : http_failure::kConnectionFailed;
        case ERROR_WINHTTP_REDIRECT_FAILED:
            return http_failure::kTooManyRedirects;
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
            // WinHTTP does not tell a bad status line from a bad header line (or none at all).
            return http_failure::kBadStatus;
        default:
            break;
    }
    switch (step) {
        case Step::kUrl:
            return http_failure::kBadUrl;
        case Step::kConnect:
            return http_failure::kConnectionFailed;
        default:
            return http_failure::kNetworkError;
    }
}

// WinHTTP's own message for its codes, else the system's; always with the number.
std::string error_details(DWORD code) {
    std::array<wchar_t, 512> text{};
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  GetModuleHandleW(L"winhttp.dll"), code, 0, text.data(),
                                  static_cast<DWORD>(text.size()), nullptr);
    if (length == 0) {
        length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, text.data(), static_cast<DWORD>(text.size()), nullptr);
    }
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' ||
                          text[length - 1] == L' ' || text[length - 1] == L'.')) {
        --length;
    }
    const std::string number = "fout " + std::to_string(code);
    if (length == 0) return number;
    return from_wide(std::wstring_view(text.data(), length)) + " (" + number + ")";
}

// One hop of a request: the URL split as WinHTTP wants it.
struct Target {
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path;  // path and query
    bool secure = false;
};

std::optional<Target> crack(const std::string& url) {
    const std::wstring wide = to_wide(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) {
        return std::nullopt;
    }
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
        SetLastError(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
        return std::nullopt;
    }
    Target target;
    target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    target.port = parts.nPort;
    target.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The fragment stays with the client.
    std::wstring extra(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    extra = extra.substr(0, extra.find(L'#'));
    target.path += extra;
    if (target.path.empty()) target.path = L"/";
    target.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    return target;
}

bool is_redirect(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<std::wstring> header(HINTERNET request, DWORD which) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    value.resize(size / sizeof(wchar_t));
    return value;
}

// The body length that the reply's head announces, when it announces one.
std::optional<std::uint64_t> content_length(HINTERNET request) {
    const auto text = header(request, WINHTTP_QUERY_CONTENT_LENGTH);
    if (!text || text->empty()) return std::nullopt;
    std::uint64_t length = 0;
    for (const wchar_t c : *text) {
        if (c < L'0' || c > L'9' || length > (UINT64_MAX - 9) / 10) return std::nullopt;
        length = length * 10 + static_cast<std::uint64_t>(c - L'0');
    }
    return length;
}

}  // namespace

struct HttpClient::Handle {
    Internet session;
};

HttpClient::HttpClient(HttpOptions options)
    : options_(std::move(options)), handle_(std::make_unique<Handle>()) {
    // Direct connections only: neither the system's nor the environment's proxy is read.
    handle_->session.reset(WinHttpOpen(to_wide(options_.user_agent).c_str(),
                                       WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, 0));
}

HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

Expected<HttpAnswer> HttpClient::exchange(const HttpRequest& request) {
    HINTERNET session = handle_ ? handle_->session.get() : nullptr;
    if (!session) {
        return Failure{request.url + ": " + http_failure::kNetworkError +
                       ": WinHTTP kon niet starten (" + error_details(GetLastError()) + ")"};
    }
    const auto deadline = Clock::now() + options_.total_timeout;
    const auto failure_text = [&](Step step, DWORD code) {
        return request.url + ": " + failure_kind(code, step) + ": " + error_details(code);
    };
    const auto fail = [&](Step step, DWORD code) -> Expected<HttpAnswer> {
        return Failure{failure_text(step, code)};
    };
    // WinHTTP knows time-outs per step only: each step gets what is left of the whole.
    const auto left_ms = [&]() -> int {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return static_cast<int>(std::clamp<long long>(left.count(), 1, 0x7FFFFFFF));
    };
    const auto out_of_time = [&] { return Clock::now() >= deadline; };

    std::wstring headers;
    for (const auto& line : request.headers) headers += to_wide(line) + L"\r\n";

    HttpAnswer answer;
    std::string method = request.method;
    std::string body = request.body;
    std::string url = request.url;
    for (;;) {
        const auto target = crack(url);
        if (!target) return fail(Step::kUrl, GetLastError());
        const Internet connection(WinHttpConnect(session, target->host.c_str(), target->port, 0));
        if (!connection) return fail(Step::kConnect, GetLastError());
        const Internet handle(WinHttpOpenRequest(connection.get(), to_wide(method).c_str(),
                                                 target->path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                                 WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                 target->secure ? WINHTTP_FLAG_SECURE : 0));
        if (!handle) return fail(Step::kConnect, GetLastError());
        // Redirects are followed here, so that they are counted and kept to http and https.
        DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
        WinHttpSetOption(handle.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects,
                         sizeof(no_redirects));
        const int connect_ms =
            std::min(left_ms(), static_cast<int>(options_.connect_timeout.count()));
        const auto limit_steps = [&] {
            // Wine takes the session's time-outs for the connection, Windows the request's.
            WinHttpSetTimeouts(session, left_ms(), connect_ms, left_ms(), left_ms());
            WinHttpSetTimeouts(handle.get(), left_ms(), connect_ms, left_ms(), left_ms());
            // The wait for the reply's head has a time-out of its own.
            DWORD head_ms = static_cast<DWORD>(left_ms());
            WinHttpSetOption(handle.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head_ms,
                             sizeof(head_ms));
        };
        limit_steps();

        if (!WinHttpSendRequest(
                handle.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                headers.empty() ? 0 : static_cast<DWORD>(-1L),
                body.empty() ? WINHTTP_NO_REQUEST_DATA : body.data(),
                static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0)) {
            return fail(Step::kSend, GetLastError());
        }
        limit_steps();
        if (!WinHttpReceiveResponse(handle.get(), nullptr)) {
            return fail(Step::kReceive, GetLastError());
        }
        DWORD status = 0;
        DWORD size = sizeof(status);
        if (!WinHttpQueryHeaders(
                handle.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
            return fail(Step::kReceive, GetLastError());
        }
        const auto location =
            is_redirect(status) ? header(handle.get(), WINHTTP_QUERY_LOCATION) : std::nullopt;
        if (location) {
            if (answer.redirects >= options_.max_redirects) {
                return fail(Step::kReceive, ERROR_WINHTTP_REDIRECT_FAILED);
            }
            ++answer.redirects;
            url = redirect_target(url, from_wide(*location));
            // As libcurl does: a 303, and a POST's 301 or 302, go on with GET and no body; 307 and
            // 308 keep the method and the body.
            if ((status == 303 && method != "HEAD") ||
                ((status == 301 || status == 302) && method == "POST")) {
                method = "GET";
                body.clear();
                headers.clear();
                for (const auto& line : request.headers) {
                    if (!line.starts_with("Content-Type:")) headers += to_wide(line) + L"\r\n";
                }
            }
            if (out_of_time()) return fail(Step::kReceive, ERROR_WINHTTP_TIMEOUT);
            continue;
        }

        answer.status = static_cast<long>(status);
        answer.url = url;
        // From here on the reply stands; a failure only breaks its body.
        const auto broken_body = [&](DWORD code) -> Expected<HttpAnswer> {
            answer.body_failure = failure_text(Step::kReceive, code);
            return answer;
        };
        const auto announced = content_length(handle.get());
        std::array<char, 64 * 1024> buffer{};
        for (;;) {
            if (out_of_time()) return broken_body(ERROR_WINHTTP_TIMEOUT);
            limit_steps();
            DWORD read = 0;
            if (!WinHttpReadData(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                 &read)) {
                return broken_body(GetLastError());
            }
            if (read == 0) {
                // The connection closed before the announced length came.
                if (announced && answer.body.size() < *announced) {
                    return broken_body(ERROR_WINHTTP_CONNECTION_ERROR);
                }
                return answer;
            }
            const std::size_t room = options_.max_body - answer.body.size();
            if (read > room) {
                // Not read further: a huge reply is never read whole.
                answer.body.append(buffer.data(), room);
                answer.cut = true;
                return answer;
            }
            answer.body.append(buffer.data(), read);
        }
    }
}

}  // namespace brisko
