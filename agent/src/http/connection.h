#pragma once

#include "http/agent_handle.h"
#include "http/server.h"
#include "http/unique_fd.h"

namespace brisko {

enum class ConnectionKind {
    kServed,   // requests are routed to their handlers
    kRefused,  // the service is at its connection bound: one request is answered 503
};

// Reads requests from one accepted connection and answers each, until the peer closes, a
// request asks to close, or the peer stays silent past the idle limit.
void serve_connection(UniqueFd socket, const AgentHandle& handle, const ServerOptions& options,
                      ConnectionKind kind);

}  // namespace brisko
