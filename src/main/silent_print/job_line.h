#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace brisko {

// Work done off the event loop, one piece after the other in the order it was added: receipts
// reach the print system in the order the page printed them. The thread is started when work
// comes and ends when none is left; work still waiting when the line goes is done all the same.
class JobLine {
  public:
    // Returns at once. The process stops when no thread can be started (the shell's rule).
    void add(std::function<void()> work);

  private:
    struct State {
        std::mutex mutex;
        std::deque<std::function<void()>> waiting;
        bool running = false;
    };
    static void run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace brisko
