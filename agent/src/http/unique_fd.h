#pragma once

#include <utility>

#include "net/socket_calls.h"

namespace brisko {

// Owns one socket (any file descriptor, where sockets are descriptors) and closes it once.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(NativeSocket fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, kNoSocket)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, kNoSocket));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    NativeSocket get() const { return fd_; }
    explicit operator bool() const { return fd_ != kNoSocket; }
    // Hands the socket to a new owner, which closes it.
    NativeSocket release() { return std::exchange(fd_, kNoSocket); }
    void reset(NativeSocket fd = kNoSocket) {
        if (fd_ != kNoSocket) close_socket(fd_);
        fd_ = fd;
    }

  private:
    NativeSocket fd_ = kNoSocket;
};

}  // namespace brisko
