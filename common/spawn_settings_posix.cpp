/*
 * Builds the posix_spawn file actions and attributes that give a started program its three
 * standard streams and the default signal state. The constructor records every step, and the
 * destructor releases both objects.
 */
#include "common/spawn_settings_posix.h"

#include <fcntl.h>
#include <signal.h>

namespace brisko {

SpawnSettings::SpawnSettings(SpawnStreams streams) {
    ::posix_spawn_file_actions_init(&actions_);
    // The index is the child's descriptor: 0 is input, 1 is output and 2 is error.
    const int wanted[3] = {streams.input, streams.output, streams.error};
    for (int child_fd = 0; child_fd < 3; ++child_fd) {
        if (wanted[child_fd] == kDiscardStream) {
            ::posix_spawn_file_actions_addopen(&actions_, child_fd, "/dev/null",
                                               child_fd == 0 ? O_RDONLY : O_WRONLY, 0);
        } else if (wanted[child_fd] != kKeepStream) {
            ::posix_spawn_file_actions_adddup2(&actions_, wanted[child_fd], child_fd);
        }
    }
    // After the streams are in place: whatever they came from goes too.
    ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3);

    ::posix_spawnattr_init(&attributes_);
    // An empty mask means no signal is blocked in the child, whatever this thread blocks.
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes_, &none);
    // Only SIGPIPE is reset to its default here; exec already resets caught signals, but an
    // ignored SIGPIPE would otherwise carry over to the child.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

// The constructor initialised both objects, so both are destroyed without any check.
SpawnSettings::~SpawnSettings() {
    ::posix_spawnattr_destroy(&attributes_);
    ::posix_spawn_file_actions_destroy(&actions_);
}

}  // namespace brisko
