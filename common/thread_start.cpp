/*
 * Starts a detached thread and answers false, instead of throwing, when std::thread raises
 * std::system_error.
 */
#include "common/thread_start.h"

#include <system_error>
#include <thread>

namespace brisko {

bool start_detached_thread(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace brisko
