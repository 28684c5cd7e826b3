#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http/unique_fd.h"

namespace brisko {

// How many device-port connections are served at once: the terminal needs only a few, and a
// flood must not take every file and thread.
inline constexpr std::size_t kMaxDeviceConnections = 8;

// What a device-port connection has been doing, as far as making room goes.
struct ConnectionActivity {
    std::chrono::steady_clock::time_point last_heard;  // its last message, or when it came
    bool serving = false;  // between a request and its answer (a question may take minutes)
    bool closable = true;  // we hold a handle through which it can be ended
};

// The connection to close for a newcomer when every place is taken: the one idle longest among
// those not in the middle of a request. None when each of them is.
std::optional<std::size_t> longest_idle(const std::vector<ConnectionActivity>& connections);

// The device-port connections being served, by every listener together. Once every place is
// taken, a new connection from the terminal takes the place of the connection idle longest, so
// that stale connections (a terminal that leaves one open per request, or a program on its
// address) can never shut the live terminal out. Connections ended that way count apart until
// their threads leave, at most as many as there are places: threads and files stay bounded.
class DeviceConnections {
  public:
    using Clock = std::chrono::steady_clock;

    // A connection's place; `replaced` names the peer of the connection that was ended to make
    // room for it.
    struct Place {
        std::uint64_t id = 0;
        std::optional<std::string> replaced;
    };

    explicit DeviceConnections(std::size_t places = kMaxDeviceConnections) : places_(places) {}

    // A place for the connection, or none when every place is taken by a connection in the middle
    // of a request. A handle of its own of `socket` is kept, to end the connection should it have
    // to make room later.
    std::optional<Place> enter(NativeSocket socket, std::string peer);

    // The connection received a message (`serving` from a request until its answer has gone).
    void heard(std::uint64_t id, bool serving);

    // The connection's thread ends.
    void leave(std::uint64_t id);

    // The connections being served (not those ended to make room whose threads still wind down).
    std::size_t count() const;

  private:
    struct Entry {
        std::uint64_t id = 0;
        UniqueFd handle;
        std::string peer;
        ConnectionActivity activity;
        bool ended = false;  // shut down to make room; its thread has not left yet
    };

    std::size_t places_;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::uint64_t next_id_ = 0;
};

}  // namespace brisko
