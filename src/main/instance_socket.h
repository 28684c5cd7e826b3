#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/expected.h"
#include "http/unique_fd.h"

// The single-instance guard's socket in plain system calls, usable before the toolkit stands: a
// second launch without a display still hands its command line over.

namespace brisko {

// Removes whatever is at `path` (a socket left over, a file, a FIFO, a link, a folder with what
// it holds) so that a socket can be made there. A link is removed, never followed, and nothing
// on another file system is touched. The system's error text when it could not be cleared.
std::optional<std::string> clear_name(const std::filesystem::path& path);

// A socket listening at `path`, for this user only, made after clearing the name.
Expected<UniqueFd> listen_at(const std::filesystem::path& path);

enum class Delivery {
    answered,    // the running instance said it has the message
    unanswered,  // sent, but no answer within the patience: it counts as handed over
    refused,     // nobody listens there, or the connection ended without an answer
};

// Connects to the socket at `path`, sends `bytes` and waits for the answer, all within
// `patience`.
Delivery deliver(const std::filesystem::path& path, std::string_view bytes,
                 std::chrono::milliseconds patience);

}  // namespace brisko
