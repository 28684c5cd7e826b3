#pragma once

#include <string>
#include <string_view>

#include "http/unique_fd.h"

namespace brisko {

// The whole 503 response, with `text`, for a connection that gets no worker. When the request
// head has already arrived whole, the answer follows its version and method and carries its CORS
// headers, so that the till page can read the reason; else it is a plain HTTP/1.1 answer.
std::string refusal_response(std::string_view received, std::string_view allowed_origin,
                             std::string_view text);

// Answers such a connection without waiting on its client, so that a slow or silent client
// cannot hold the caller: what it has sent so far is read, the refusal goes out, and the
// connection closes.
void refuse_connection(UniqueFd socket, std::string_view allowed_origin, std::string_view text);

}  // namespace brisko
