/*
 * add queues work and starts a detached thread only when none is running. run empties the shared
 * queue and clears running under the same lock when the queue is empty, so no added work is left
 * unrun.
 */
#include "main/silent_print/job_line.h"

#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

namespace brisko {

void JobLine::add(std::function<void()> work) {
    {
        const std::lock_guard lock(state_->mutex);
        state_->waiting.push_back(std::move(work));
        if (state_->running) return;
        state_->running = true;
    }
    try {
        // The thread holds its own shared_ptr to State, so the queue outlives the JobLine.
        std::thread([state = state_] { run(state); }).detach();
    } catch (const std::system_error&) {
        std::abort();
    }
}

void JobLine::run(const std::shared_ptr<State>& state) {
    for (;;) {
        std::function<void()> work;
        {
            const std::lock_guard lock(state->mutex);
            if (state->waiting.empty()) {
                state->running = false;
                return;
            }
            work = std::move(state->waiting.front());
            state->waiting.pop_front();
        }
        work();
    }
}

}  // namespace brisko
