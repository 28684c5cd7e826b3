/*
 * Puts a Unix socket in the daemon's folder and forwards each client connection to the scheduler's
 * own socket, on one thread per connection. Bytes going towards the scheduler are checked for the
 * marker. The first time it shows up, the daemon is paused before those bytes are sent on. An
 * acceptor thread accepts clients and starts the forwarding threads. One eventfd, `end_`, is
 * shared by every thread: each poll also watches it, and the destructor writes to it, then joins
 * all threads and removes the socket file.
 */
#include "support/stopping_proxy.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace brisko::testing {

namespace {

bool fill_address(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating NUL that the zeroed address supplies, so a path too
    // long for it fails and is never cut short.
    if (path.size() >= sizeof address.sun_path) return false;
    path.copy(address.sun_path, path.size());
    return true;
}

int connect_to(const std::string& path) {
    sockaddr_un address;
    if (!fill_address(path, address)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

StoppingProxy::StoppingProxy(CupsDaemon& daemon, std::string marker)
    : daemon_(daemon), marker_(std::move(marker)), socket_(daemon.folder() / "proxy.sock") {
    sockaddr_un address;
    // Nothing ever reads the eventfd, so once the destructor writes to it, it stays readable and
    // wakes every poll that watches it, now or later.
    end_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // If any step fails, no acceptor starts; the destructor still closes whatever was opened.
    if (end_ < 0 || listener_ < 0 || !fill_address(socket_.string(), address) ||
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0) {
        failure_ = "cannot listen on " + socket_.string();
        return;
    }
    acceptor_ = std::thread([this] { accept_all(); });
}

StoppingProxy::~StoppingProxy() {
    if (end_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(end_, &one, sizeof one);
    }
    if (acceptor_.joinable()) acceptor_.join();
    // Worker threads are joined only after the acceptor has ended, so no thread is added to
    // `threads_` while this loop walks it.
    for (std::thread& thread : threads_) thread.join();
    if (listener_ >= 0) ::close(listener_);
    if (end_ >= 0) ::close(end_);
    std::error_code ignored;
    // Removing the socket file lets a later proxy bind in the same folder.
    std::filesystem::remove(socket_, ignored);
}

void StoppingProxy::accept_all() {
    for (;;) {
        pollfd fds[] = {{listener_, POLLIN, 0}, {end_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
        // The end signal is checked before accept, so shutdown wins even when a connection is
        // waiting.
        if (fds[1].revents != 0) return;
        if (fds[0].revents == 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const std::lock_guard lock(threads_mutex_);
        threads_.emplace_back([this, client] { pass_on(client); });
    }
}

void StoppingProxy::pass_on(int client) {
    // If the scheduler cannot be reached, the loop never runs and the client is simply closed.
    const int scheduler = connect_to(daemon_.server());
    std::string tail;  // the end of what went to the scheduler, for a marker cut in two
    char buffer[16384];
    while (scheduler >= 0) {
        pollfd fds[] = {{client, POLLIN, 0}, {scheduler, POLLIN, 0}, {end_, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0 && errno != EINTR) break;
        if (fds[2].revents != 0) break;
        if (fds[0].revents != 0) {
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) break;
            tail.append(buffer, static_cast<std::size_t>(n));
            // The search runs on the kept tail plus the new bytes, so a marker split across reads
            // is still found. With marker "ABCD", a read ending in "AB" followed by one starting
            // "CD" gives a tail containing "ABCD".
            if (!stopped_ && tail.find(marker_) != std::string::npos) {
                // The pause comes before hand_on, so the scheduler has not yet received the
                // marker's bytes when it stops.
                daemon_.pause();
                stopped_ = true;
            }
            // Only the last marker-length bytes are kept, so memory stays bounded however long the
            // connection runs.
            if (tail.size() > marker_.size()) tail.erase(0, tail.size() - marker_.size());
            if (!hand_on(scheduler, buffer, static_cast<std::size_t>(n))) break;
        }
        if (fds[1].revents != 0) {
            const ssize_t n = ::read(scheduler, buffer, sizeof buffer);
            if (n <= 0) break;
            if (!hand_on(client, buffer, static_cast<std::size_t>(n))) break;
        }
    }
    if (scheduler >= 0) ::close(scheduler);
    ::close(client);
}

bool StoppingProxy::hand_on(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // Waiting on end_ as well keeps a send to a paused scheduler from blocking shutdown.
        // MSG_NOSIGNAL turns a vanished peer into an error instead of SIGPIPE.
        pollfd fds[] = {{fd, POLLOUT, 0}, {end_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
        if (fds[1].revents != 0) return false;
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        // Poll can report the socket writable and its buffer can fill before the send, so EAGAIN
        // goes back to waiting.
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace brisko::testing
