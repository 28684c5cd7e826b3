#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/agent_handle.h"
#include "http/reply.h"

namespace brisko {

using HeaderList = std::vector<std::pair<std::string_view, std::string_view>>;

struct RequestTarget {
    std::string_view path;   // before the first "?", undecoded
    std::string_view query;  // after it, "" when there is none
};

RequestTarget split_target(std::string_view target);

// Paths that only the till's own origin may use.
bool is_protected_path(std::string_view path);

// The CORS headers for an admitted request, in the order they are sent; nothing when the origin
// may not use the path. The views point into `path`'s origin argument and fixed texts.
std::optional<HeaderList> cors_headers(std::string_view path, std::string_view origin,
                                       std::string_view allowed_origin);

// Upper-cased method name: a method written in lower case counts as its upper-case form.
std::string normalize_method(std::string_view method);

// The route's reply for an admitted request whose body has been read.
Reply route_request(const AgentHandle& handle, std::string_view method, std::string_view path,
                    std::string_view query, std::string_view body);

// The reply's own headers (Content-Type, X-Content-Type-Options) followed by the CORS list.
HeaderList response_headers(const Reply& reply, const HeaderList& cors);

// The answer to a protected path without the till's origin.
Reply forbidden_reply();

}  // namespace brisko
