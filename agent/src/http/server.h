#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "http/agent_handle.h"

namespace brisko {

inline constexpr std::uint16_t PRINT_SERVER_PORT = 58741;

// Bounds of the device service. The till page sends small JSON bodies and a handful of
// connections; these keep a runaway or hostile local client from exhausting the PC.
struct ServerOptions {
    std::uint16_t port = PRINT_SERVER_PORT;
    std::chrono::milliseconds retry_interval = std::chrono::seconds(30);
    std::size_t max_body_bytes = 1024 * 1024;
    std::size_t max_connections = 256;
    // Connections beyond the bound are answered 503 by at most this many short-lived workers.
    std::size_t max_refusals = 32;
    // How long a connection may stay silent, or refuse to take our reply, before it is closed.
    std::chrono::milliseconds idle_limit = std::chrono::seconds(60);
};

// Binds 127.0.0.1 and starts the request loop on a thread of its own; returns once the service
// runs. While the port is taken it retries every `retry_interval`, forever.
void start_print_server(AgentHandle handle, ServerOptions options = {});

}  // namespace brisko
