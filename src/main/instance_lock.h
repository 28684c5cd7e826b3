#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "common/expected.h"

// The files behind the single-instance guard: the folder they live in and the lock that makes
// one process the first instance.

namespace brisko {

// The folder of the guard: the session's runtime folder ($XDG_RUNTIME_DIR), so that other users
// and other sessions never meet this one; without it this user's own folder under /tmp, made
// private (below) when needed.
Expected<std::filesystem::path> guard_folder();

// Where the guard lives for a session with this runtime folder (empty when it has none) and
// this user.
std::filesystem::path guard_folder_for(std::string_view runtime_folder, unsigned user_id);

// Makes `folder` (when missing) with mode 0700 and checks that it is this user's own real folder,
// putting its mode back to 0700 when it is wider. A link, a file or another user's folder fails.
Expected<std::filesystem::path> private_folder(const std::filesystem::path& folder);

// An exclusive lock on a file, held until this object goes (or the process ends, however it
// ends). The file itself stays: removing it would let two processes lock two different files.
class InstanceLock {
  public:
    // The lock; nothing when another process holds it; a failure when the file cannot be opened
    // or locked at all.
    static Expected<std::optional<InstanceLock>> try_take(const std::filesystem::path& file);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

  private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace brisko
