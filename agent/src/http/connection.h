#pragma once

#include "http/agent_handle.h"
#include "http/server.h"
#include "http/unique_fd.h"

namespace brisko {

// Reads requests from one accepted connection and answers each, until the peer closes, a
// request asks to close, or the peer stays silent past the idle limit or trickles a request in
// past its deadline.
void serve_connection(UniqueFd socket, const AgentHandle& handle, const ServerOptions& options);

}  // namespace brisko
