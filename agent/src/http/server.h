#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "common/thread_start.h"
#include "http/agent_handle.h"

namespace brisko {

inline constexpr std::uint16_t PRINT_SERVER_PORT = 58741;

// Bounds of the device service. The till page sends small JSON bodies and a handful of
// connections; these keep a runaway or hostile local client from exhausting the PC.
struct ServerOptions {
    std::uint16_t port = PRINT_SERVER_PORT;
    std::chrono::milliseconds retry_interval = std::chrono::seconds(30);
    std::size_t max_body_bytes = 1024 * 1024;
    // What one request may send beyond its body: the head, chunk framing and extensions,
    // trailers. Past body and framing together the request is refused as too large.
    std::size_t max_framing_bytes = 64 * 1024;
    // Connections beyond the bound are answered 503 at once and closed.
    std::size_t max_connections = 256;
    // How long a connection may stay silent, or refuse to take our reply, before it is closed.
    std::chrono::milliseconds idle_limit = std::chrono::seconds(60);
    // A request head must be whole this long after its first byte, a body this long after
    // its head; a client that trickles bytes in is closed.
    std::chrono::milliseconds head_limit = std::chrono::seconds(10);
    std::chrono::milliseconds body_limit = std::chrono::seconds(30);
    // How long the service waits before it accepts again when it ran out of files or memory.
    std::chrono::milliseconds shortage_pause = std::chrono::milliseconds(100);
    ThreadStarter start_thread = start_detached_thread;
};

// Binds 127.0.0.1 and starts the request loop on a thread of its own; returns once the service
// runs. While the port is taken, or the loop's thread cannot be started, it retries every
// `retry_interval`, forever.
void start_print_server(AgentHandle handle, ServerOptions options = {});

}  // namespace brisko
