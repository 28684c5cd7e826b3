#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "opi/services.h"

namespace brisko {

// The application handle: the shell's windows by label, its states, and the way worker threads
// hand window work to the event loop. One exists per process, made by main.
class App {
  public:
    // The window with that label ("kassa", "display", "activeren"), or null. Event-loop thread
    // only.
    QWidget* window(const std::string& label) const;

    // Registers a window under its label; the entry goes when the window is destroyed.
    void add_window(const std::string& label, QWidget* window);

    // Runs `work` on the event-loop thread; returns at once. Safe from any thread.
    void post(std::function<void()> work) const;

    // Runs `work` on the event-loop thread and waits for it (runs it at once when called there).
    void run_and_wait(const std::function<void()>& work) const;

    Services& services() { return services_; }

  private:
    std::map<std::string, QPointer<QWidget>> windows_;
    Services services_;
};

}  // namespace brisko
