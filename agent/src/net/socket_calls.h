#pragma once

// The socket calls that differ between systems, one file per system (socket_calls_posix.cpp,
// socket_calls_win.cpp). The system's own socket headers come through Asio's, which picks BSD
// sockets or Winsock, so sockaddr_in, htons, inet_pton and friends read the same everywhere.

#include <boost/asio/detail/socket_types.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace brisko {

// A socket: a file descriptor, or a SOCKET on Windows. -1 is none on both.
using NativeSocket = std::intptr_t;
inline constexpr NativeSocket kNoSocket = -1;

// Closes a socket (a file descriptor of any kind elsewhere).
void close_socket(NativeSocket socket);

// The error of the last failed socket call on this thread: errno, or WSAGetLastError().
int last_socket_error();

// A new TCP socket of the address family, not inherited by child processes; kNoSocket on
// failure (last_socket_error() says why).
NativeSocket open_tcp_socket(int family);

// A listener bound to the IPv4 address (host byte order) and port. A listener that comes back
// while connections of its predecessor linger may bind again, but never shares a port with a
// live listener. kNoSocket on failure, with the error in `error`.
NativeSocket listen_tcp_socket(std::uint32_t address, std::uint16_t port, int backlog, int& error);

// Waits for the next connection; kNoSocket on failure (last_socket_error() says why). The peer's
// address lands in `peer` when given.
NativeSocket accept_connection(NativeSocket listener, sockaddr_storage* peer = nullptr);

// Errors of accept that concern one connection that failed before it was accepted, not the
// listener: the next accept may well succeed.
bool is_transient_accept_error(int error);

// True for the error of an accept whose connection the peer ended before it was taken.
bool is_connection_aborted(int error);

// True when `error` says the process or system is out of files, buffers or memory for a moment:
// an accept loop waits and goes on, since the shortage ends when connections close.
bool is_resource_shortage(int error);

// One recv / send; the count, or -1 with last_socket_error(). Sending to a closed peer fails
// with an error instead of ending the process.
std::ptrdiff_t receive_from(NativeSocket socket, void* data, std::size_t size);
std::ptrdiff_t send_to(NativeSocket socket, const void* data, std::size_t size);

// Makes every later receive and send on the socket return at once instead of waiting; one that
// would have waited fails (is_timed_out). False when the system refused.
bool set_non_blocking(NativeSocket socket);

// True for the error of a call that a signal interrupted: repeat it.
bool is_interrupted(int error);

// True for the error of a call that waited as long as its time-out allowed.
bool is_timed_out(int error);

// Bounds every blocking receive (SO_RCVTIMEO) or send (SO_SNDTIMEO) on the socket. False when the
// system refused the option.
bool set_socket_timeout(NativeSocket socket, int option, std::chrono::milliseconds limit);

// The port the socket is bound to; 0 when it cannot be read.
std::uint16_t local_port(NativeSocket socket);

// A second handle of the same connection, closed on its own; kNoSocket on failure.
NativeSocket duplicate_socket(NativeSocket socket);

// Ends the connection in both directions for every handle of it, without closing this one: a
// receive waiting on another handle returns, and the peer sees the connection end.
void shutdown_socket(NativeSocket socket);

}  // namespace brisko
