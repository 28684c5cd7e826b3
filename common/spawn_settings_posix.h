#pragma once

#include <spawn.h>

namespace brisko {

// Each standard stream of a started program: kKeepStream keeps ours, kDiscardStream is
// /dev/null, any other value is a descriptor of ours that becomes it. The input is /dev/null
// unless told otherwise: a desktop program's helpers never read the terminal we were started
// from (an opener that picks a terminal editor would take it over).
inline constexpr int kKeepStream = -1;
inline constexpr int kDiscardStream = -2;
struct SpawnStreams {
    int input = kDiscardStream;
    int output = kKeepStream;
    int error = kKeepStream;
};

// How every program that the shell or the device service starts begins on POSIX systems: with
// its three standard streams and nothing else of ours, and with the signal state a new program
// expects. Descriptors that are not close-on-exec (the browser engine's, a listener's, a kept-
// alive connection's) would otherwise stay open in a program that may outlive us; a blocked
// signal or an ignored SIGPIPE would be inherited too.
class SpawnSettings {
  public:
    explicit SpawnSettings(SpawnStreams streams = {});
    ~SpawnSettings();
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

  private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

}  // namespace brisko
