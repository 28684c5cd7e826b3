/*
 * Frames messages as a 4-byte big-endian length followed by the body. Every wait for input on a
 * PeerConnection is limited to 10 seconds. TerminalPeer listens on a free loopback port. Its
 * acceptor thread polls every 100 ms and starts one worker per connection. Each worker runs the
 * greeting, reads one request, records it under the mutex and runs the script with it. The
 * destructor raises stopping_, shuts the listener, joins the acceptor and then the workers.
 */
#include "support/terminal_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace brisko::testing {

bool PeerConnection::read_exact(char* data, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        pollfd pfd{static_cast<int>(fd_.get()), POLLIN, 0};
        // The 10 s limit applies to each wait, so every partial recv starts it again.
        if (::poll(&pfd, 1, 10000) <= 0) return false;
        const ssize_t n = ::recv(fd_.get(), data + got, size - got, 0);
        // recv gives 0 when the peer has closed and a negative value on error; both end the read.
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> PeerConnection::read_message() {
    unsigned char header[4];
    if (!fd_ || !read_exact(reinterpret_cast<char*>(header), 4)) return std::nullopt;
    // Header bytes 00 00 01 02 give 258.
    const std::size_t length = (std::size_t{header[0]} << 24) | (std::size_t{header[1]} << 16) |
                               (std::size_t{header[2]} << 8) | header[3];
    // A length of 0 yields an empty message, since read_exact with size 0 returns true at once.
    std::string message(length, '\0');
    if (!read_exact(message.data(), length)) return std::nullopt;
    return message;
}

bool PeerConnection::closed_by_peer() {
    pollfd pfd{static_cast<int>(fd_.get()), POLLIN, 0};
    // Timeout gives false, meaning still open. Arriving data makes recv positive, which also gives
    // false. Only end of file or an error gives true.
    if (::poll(&pfd, 1, 10000) <= 0) return false;
    char byte = 0;
    return ::recv(fd_.get(), &byte, 1, 0) <= 0;
}

void PeerConnection::reset() {
    // Linger on with a zero timeout makes the close send RST.
    const linger abortive{1, 0};
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    fd_.reset();
}

void PeerConnection::send_raw(std::string_view bytes) {
    ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void PeerConnection::send_message(std::string_view message) {
    const auto n = static_cast<std::uint32_t>(message.size());
    // High byte first: a 258-byte message gets the prefix 00 00 01 02.
    std::string frame = {static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                         static_cast<char>(n >> 8), static_cast<char>(n)};
    frame.append(message);
    send_raw(frame);
}

PeerConnection connect_to(std::uint16_t port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect leaves an empty fd, so is_open() is false and read_message() returns
    // nothing.
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fd.reset();
    return PeerConnection(std::move(fd));
}

PeerConnection connect_from(const char* source, std::uint16_t port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Port 0 in `local` fixes only the source address; the kernel picks the source port.
    inet_pton(AF_INET, source, &local.sin_addr);
    ::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) fd.reset();
    return PeerConnection(std::move(fd));
}

TerminalPeer::TerminalPeer(Script script, Greeting greeting)
    : script_(std::move(script)), greeting_(std::move(greeting)) {
    listener_ = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel pick a free port, which getsockname reads back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_.get(), 16);
    socklen_t length = sizeof address;
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

TerminalPeer::~TerminalPeer() {
    stopping_ = true;
    ::shutdown(listener_.get(), SHUT_RDWR);
    // The acceptor sees stopping_ when its current poll returns, at most 100 ms later.
    acceptor_.join();
    // Workers are joined after the acceptor has ended, so the list no longer grows. Each worker
    // ends only when its script returns.
    for (auto& worker : workers_) worker.join();
}

void TerminalPeer::accept_loop() {
    for (;;) {
        pollfd pfd{static_cast<int>(listener_.get()), POLLIN, 0};
        ::poll(&pfd, 1, 100);
        if (stopping_) return;
        if (!(pfd.revents & POLLIN)) continue;
        UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!fd) continue;
        // The lambda is mutable so the fd it owns can be moved on into the connection. The
        // connection closes when the worker finishes.
        workers_.emplace_back([this, fd = std::move(fd)]() mutable {
            PeerConnection connection(std::move(fd));
            if (greeting_) greeting_(connection);
            const auto request = connection.read_message();
            // A connection that closes or stays silent for 10 s is not recorded, and the script
            // does not run for it.
            if (!request) return;
            {
                const std::lock_guard lock(mutex_);
                // The request is recorded before the script runs, so requests() shows it while the
                // script is still answering.
                requests_.push_back(*request);
            }
            script_(connection, *request);
        });
    }
}

std::vector<std::string> TerminalPeer::requests() const {
    const std::lock_guard lock(mutex_);
    // Callers get a copy, so they never read the vector while a worker appends to it.
    return requests_;
}

std::string attribute_in(std::string_view message, std::string_view name) {
    // The leading space and the ="" part keep one name from matching inside another: "ID" does not
    // match " RequestID=\"".
    const std::string key = " " + std::string(name) + "=\"";
    const auto start = message.find(key);
    if (start == std::string_view::npos) return {};
    const auto value = start + key.size();
    // For <X RequestID="7">, the value starts after the opening quote and stops before the next
    // quote, giving "7". With no closing quote, npos minus the start makes substr take the rest of
    // the message.
    return std::string(message.substr(value, message.find('"', value) - value));
}

std::string card_response(std::string_view request, std::string_view result,
                          std::string_view inner) {
    // Attributes missing from the request are echoed as empty values.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CardServiceResponse RequestType=\"" +
           attribute_in(request, "RequestType") + "\" RequestID=\"" +
           attribute_in(request, "RequestID") + "\" OverallResult=\"" + std::string(result) +
           "\">" + std::string(inner) + "</CardServiceResponse>";
}

}  // namespace brisko::testing
