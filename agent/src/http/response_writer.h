#pragma once

#include <string>
#include <string_view>

#include "http/reply.h"
#include "http/routing.h"

namespace brisko {

struct ResponseFraming {
    unsigned version = 11;   // the request's HTTP version, 10 or 11
    bool keep_alive = true;  // whether the connection stays open after this response
    bool head_only = false;  // a HEAD request: the body's length is sent, not the body
};

// The whole response as it goes on the wire: status line, the headers in their order, the
// framing headers, a blank line and the body.
std::string serialize_response(const Reply& reply, const HeaderList& headers,
                               const ResponseFraming& framing);

}  // namespace brisko
