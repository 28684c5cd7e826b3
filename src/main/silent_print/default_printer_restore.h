#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace brisko {

// How long a switched default printer stays before the operator's own comes back: shortly after
// the page has printed, and at the latest when no print-done signal comes.
inline constexpr std::chrono::milliseconds kRestoreAfterPrint{1500};
inline constexpr std::chrono::milliseconds kRestoreAfterSwitch{20000};

// The operator's default printer that a print request replaced and that is still to be put back.
// The lock is held only while the name goes in or out, never during a printer-system call.
class SavedDefaultPrinter {
  public:
    // Keeps `name` ("" when there was no default), replacing any name kept before.
    void store(std::string name);
    // The kept name, leaving none.
    std::optional<std::string> take();

  private:
    std::mutex mutex_;
    std::optional<std::string> name_;
};

// The one of this process.
SavedDefaultPrinter& saved_default_printer();

// Puts the kept name back as the default printer and logs it. A name the printer system refuses
// is dropped silently; an empty one (there was no default) is dropped without touching the
// default.
void restore_default_printer();

// Starts a detached thread that waits `delay`, then puts back whatever name is kept by then.
// The process stops when the thread cannot be started.
void restore_default_printer_after(std::chrono::milliseconds delay);

}  // namespace brisko
