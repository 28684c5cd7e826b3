/*
 * Runs a job on its own detached std::thread; when starting it throws system_error, that error's
 * message is returned instead.
 */
#include "http/thread_start.h"

#include <system_error>
#include <thread>

namespace brisko {

std::optional<std::string> start_detached_thread(std::function<void()> work) {
    try {
        std::thread(std::move(work)).detach();
        return std::nullopt;
    } catch (const std::system_error& error) {
        return error.code().message();
    }
}

}  // namespace brisko
