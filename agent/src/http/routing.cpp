/*
 * Decides for a request which path and query its target names, whether its origin may use that
 * path and with which CORS headers, and which handler answers it; it also lists a reply's headers
 * in send order. The lists hold string views, so the texts they point at must outlive them.
 */
#include "http/routing.h"

#include <algorithm>

#include "opi/routes/opi_routes.h"
#include "printer/print_routes.h"
#include "scale/scale_routes.h"

namespace brisko {

namespace {

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

RequestTarget split_target(std::string_view target) {
    const auto mark = target.find('?');
    // Only the first "?" splits, so "/a?b?c" gives path "/a" and query "b?c"; with no "?" the
    // query is empty.
    if (mark == std::string_view::npos) return {target, {}};
    return {target.substr(0, mark), target.substr(mark + 1)};
}

bool is_protected_path(std::string_view path) {
    // The trailing slash and case matter, so "/opi" and "/OPI/info" are public paths that
    // route_request answers 404.
    return path.starts_with("/opi/") || path.starts_with("/scale/");
}

std::optional<HeaderList> cors_headers(std::string_view path, std::string_view origin,
                                       std::string_view allowed_origin) {
    HeaderList headers;
    if (is_protected_path(path)) {
        // The origin is echoed into a header, so only an ASCII origin can be admitted; browsers
        // send host names in their ASCII form anyway.
        if (origin != allowed_origin || !is_ascii(origin)) return std::nullopt;
        // The echoed origin is a view of the caller's text; Vary marks that the answer depends on
        // it.
        headers = {{"Access-Control-Allow-Origin", origin}, {"Vary", "Origin"}};
    } else {
        headers = {{"Access-Control-Allow-Origin", "*"}};
    }
    headers.insert(headers.end(), {{"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
                                   {"Access-Control-Allow-Headers", "Content-Type"},
                                   {"Access-Control-Allow-Private-Network", "true"}});
    return headers;
}

std::string normalize_method(std::string_view method) {
    std::string upper(method);
    // Taking each byte as unsigned char lets non-ASCII bytes pass unchanged; only a to z are
    // raised.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    return upper;
}

Reply route_request(const AgentHandle& handle, std::string_view method, std::string_view path,
                    std::string_view query, std::string_view body) {
    // Exact paths are tried before the prefix routes.
    if (path == "/print") return handle_print(handle.log_callback, method, body);
    if (path == "/printers") return handle_printers();
    if (path.starts_with("/opi/")) return handle_opi(handle, method, path, query, body);
    if (path.starts_with("/scale/")) return handle_scale(handle.log_callback, path, query);
    return text_reply(404, "404 page not found");
}

HeaderList response_headers(const Reply& reply, const HeaderList& cors) {
    HeaderList headers;
    headers.reserve(cors.size() + 2);
    if (!reply.content_type.empty()) headers.emplace_back("Content-Type", reply.content_type);
    // An empty content type gives neither header, since it does not start with text/plain.
    if (reply.content_type.starts_with("text/plain")) {
        headers.emplace_back("X-Content-Type-Options", "nosniff");
    }
    headers.insert(headers.end(), cors.begin(), cors.end());
    return headers;
}

Reply forbidden_reply() {
    return text_reply(403, "niet toegestaan");
}

}  // namespace brisko
