#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "src/native/default_printer.h"

namespace brisko {

// How long a switched default printer stays before the operator's own comes back: shortly after
// the page has printed, and at the latest when no print-done signal comes.
inline constexpr std::chrono::milliseconds kRestoreAfterPrint{1500};
inline constexpr std::chrono::milliseconds kRestoreAfterSwitch{20000};
// How soon a putting back that the print system did not answer is tried again.
inline constexpr std::chrono::milliseconds kRestoreRetry{1000};

// The operator's default printer that a print request replaced and that is still to be put back
// (own_default_printer's form). The lock is held only while the name goes in or out.
class SavedDefaultPrinter {
  public:
    // Keeps `name` ("" when there was none of the operator's own), replacing any name kept
    // before.
    void store(std::string name);
    // The kept name, leaving none.
    std::optional<std::string> take();
    // True while a name is kept.
    bool holds_name();

  private:
    std::mutex mutex_;
    std::optional<std::string> name_;
};

// The one of this process.
SavedDefaultPrinter& saved_default_printer();

// Puts one change of the default printer after another: a switch with its readings, a putting
// back, the silent-print decision's reading. Held across print-system calls, each of which ends
// within a few seconds, so that a putting back never meets a switch halfway.
std::timed_mutex& default_printer_lock();

// Puts the kept name back as the default printer, logs it, and forgets the data folder's record.
// A name the print system refuses is dropped silently; one it does not answer for stays kept, is
// tried again after kRestoreRetry, and its record stays until it is back. Does nothing once the
// program is ending.
void restore_default_printer();

// The same with default_printer_lock() held by the caller.
DefaultChange restore_default_printer_locked();

// Starts a detached thread that waits `delay`, then puts back whatever name is kept by then.
// The process stops when the thread cannot be started.
void restore_default_printer_after(std::chrono::milliseconds delay);

// Puts back whatever is kept, now: before the program starts another of itself.
void put_back_default_printer_now();

// Puts back whatever is kept as the program ends (the tray's quit, the till's close, a signal).
// From then on no switch, timer or retry of this process changes the default printer; what the
// print system did not take stays in the data folder for the next start.
void put_back_default_printer_before_end();

// True once put_back_default_printer_before_end has run.
bool default_printer_ending();

// At start: puts back what an earlier run left in the data folder (killed, crashed, or the print
// system did not answer at its end), unless the operator has chosen another default printer
// since. Takes default_printer_lock() itself; nothing when this run has a switch of its own.
void put_back_left_behind_default_printer();

}  // namespace brisko
