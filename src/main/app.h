#pragma once

#include <QAction>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "opi/routes/services.h"

namespace brisko {

// The tray's zoom check items by percentage, in menu order; filled once by setup.
struct ZoomItems {
    std::mutex mutex;
    std::vector<std::pair<std::uint32_t, QPointer<QAction>>> items;
};

// The tray's print-mode check items by menu id, in menu order; filled once by setup.
struct PrintItems {
    std::mutex mutex;
    std::vector<std::pair<std::string, QPointer<QAction>>> items;
};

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

    // Ends the program: the event loop returns `code`, which main returns. Closing the last
    // window never ends it; the program ends only where this is called. Event-loop thread.
    void end_program(int code) const;
    // Puts another way of ending in place (a test notes the call instead).
    void set_program_end(std::function<void(int code)> end) { program_end_ = std::move(end); }

    Services& services() { return services_; }
    ZoomItems& zoom_items() { return zoom_items_; }
    PrintItems& print_items() { return print_items_; }

  private:
    std::map<std::string, QPointer<QWidget>> windows_;
    Services services_;
    ZoomItems zoom_items_;
    PrintItems print_items_;
    std::function<void(int)> program_end_;
};

}  // namespace brisko
