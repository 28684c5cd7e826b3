/*
 * Winsock behind the shared calls: a SOCKET is widened to NativeSocket with INVALID_SOCKET mapped
 * to kNoSocket, Winsock is started once before the first socket is opened, every handle made here
 * is kept from child processes, and receive and send sizes are cut to what an int can hold.
 */
#include <algorithm>
#include <mutex>

#include "net/socket_calls.h"

namespace brisko {

namespace {

SOCKET socket_of(NativeSocket socket) {
    return static_cast<SOCKET>(socket);
}

NativeSocket native(SOCKET socket) {
    // Gives callers one value, kNoSocket, to compare against on either system.
    return socket == INVALID_SOCKET ? kNoSocket : static_cast<NativeSocket>(socket);
}

// Winsock serves a process only after WSAStartup; the first socket call of the process makes it.
void start_winsock() {
    // call_once starts Winsock a single time even when several threads open their first sockets
    // together.
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data{};
        ::WSAStartup(MAKEWORD(2, 2), &data);
    });
}

}  // namespace

void close_socket(NativeSocket socket) {
    if (socket != kNoSocket) ::closesocket(socket_of(socket));
}

int last_socket_error() {
    return ::WSAGetLastError();
}

NativeSocket open_tcp_socket(int family) {
    // Every socket this file creates comes through here or from a socket already made, so Winsock
    // is running before any call needs it.
    start_winsock();
    // Not inheritable, so that child processes (netsh, PowerShell) never hold a connection open.
    return native(::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                               WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
}

NativeSocket listen_tcp_socket(std::uint32_t address, std::uint16_t port, int backlog, int& error) {
    // Opened through open_tcp_socket so that the listener, like any other socket, starts Winsock
    // and is kept from child processes.
    const NativeSocket socket = open_tcp_socket(AF_INET);
    if (socket == kNoSocket) {
        error = last_socket_error();
        return kNoSocket;
    }
    // Windows lets a second listener take a port bound with SO_REUSEADDR; exclusive use refuses
    // it, and a listener still binds again over connections in TIME_WAIT.
    const BOOL on = TRUE;
    ::setsockopt(socket_of(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in socket_address{};
    socket_address.sin_family = AF_INET;
    socket_address.sin_port = htons(port);
    socket_address.sin_addr.s_addr = htonl(address);
    if (::bind(socket_of(socket), reinterpret_cast<const sockaddr*>(&socket_address),
               sizeof socket_address) != 0 ||
        ::listen(socket_of(socket), backlog) != 0) {
        // The error is read before close_socket, whose own call could replace it.
        error = last_socket_error();
        close_socket(socket);
        return kNoSocket;
    }
    error = 0;
    return socket;
}

NativeSocket accept_connection(NativeSocket listener, sockaddr_storage* peer) {
    int length = sizeof(sockaddr_storage);
    const SOCKET accepted = ::accept(socket_of(listener), reinterpret_cast<sockaddr*>(peer),
                                     peer != nullptr ? &length : nullptr);
    if (accepted != INVALID_SOCKET) {
        ::SetHandleInformation(reinterpret_cast<HANDLE>(accepted), HANDLE_FLAG_INHERIT, 0);
    }
    return native(accepted);
}

// WSAEMFILE and WSAENOBUFS count here and again as a resource shortage below.
bool is_transient_accept_error(int error) {
    switch (error) {
        case WSAEINTR:
        case WSAECONNABORTED:
        case WSAECONNRESET:
        case WSAENETDOWN:
        case WSAEHOSTUNREACH:
        case WSAENETUNREACH:
        case WSAEWOULDBLOCK:
        case WSAEMFILE:
        case WSAENOBUFS:
            return true;
        default:
            return false;
    }
}

bool is_connection_aborted(int error) {
    // A reset before the accept also counts as the peer ending the connection.
    return error == WSAECONNABORTED || error == WSAECONNRESET;
}

bool is_resource_shortage(int error) {
    return error == WSAEMFILE || error == WSAENOBUFS;
}

std::ptrdiff_t receive_from(NativeSocket socket, void* data, std::size_t size) {
    // recv takes an int length: a request above 1 << 30 (1073741824 bytes) moves at most that
    // much, and the returned count tells the caller how far it got.
    const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
    return ::recv(socket_of(socket), static_cast<char*>(data), chunk, 0);
}

std::ptrdiff_t send_to(NativeSocket socket, const void* data, std::size_t size) {
    const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
    return ::send(socket_of(socket), static_cast<const char*>(data), chunk, 0);
}

bool set_non_blocking(NativeSocket socket) {
    u_long on = 1;
    return ::ioctlsocket(socket_of(socket), FIONBIO, &on) == 0;
}

bool is_interrupted(int error) {
    return error == WSAEINTR;
}

bool is_timed_out(int error) {
    // WSAETIMEDOUT comes from a SO_RCVTIMEO or SO_SNDTIMEO limit, WSAEWOULDBLOCK from a
    // non-blocking socket with nothing ready.
    return error == WSAETIMEDOUT || error == WSAEWOULDBLOCK;
}

bool set_socket_timeout(NativeSocket socket, int option, std::chrono::milliseconds limit) {
    // Windows takes the limit as a DWORD of milliseconds; 0 would mean no limit at all.
    const DWORD ms = static_cast<DWORD>(std::max<std::int64_t>(limit.count(), 1));
    // A limit of 0 ms or below is raised to 1 ms, so a bound always stays in place.
    return ::setsockopt(socket_of(socket), SOL_SOCKET, option, reinterpret_cast<const char*>(&ms),
                        sizeof ms) == 0;
}

std::uint16_t local_port(NativeSocket socket) {
    sockaddr_in address{};
    int length = sizeof address;
    if (::getsockname(socket_of(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

NativeSocket duplicate_socket(NativeSocket socket) {
    WSAPROTOCOL_INFOW info{};
    // Duplicating for this process's own id fills the protocol info from which WSASocketW builds a
    // second handle of the same connection.
    if (::WSADuplicateSocketW(socket_of(socket), ::GetCurrentProcessId(), &info) != 0) {
        return kNoSocket;
    }
    return native(::WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0,
                               WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
}

void shutdown_socket(NativeSocket socket) {
    ::shutdown(socket_of(socket), SD_BOTH);
}

}  // namespace brisko
