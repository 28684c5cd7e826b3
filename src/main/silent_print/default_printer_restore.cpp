#include "main/silent_print/default_printer_restore.h"

#include <atomic>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include "common/log.h"
#include "main/silent_print/default_printer_record.h"
#include "main/silent_print/print_request.h"
#include "printer/cups_connection.h"

namespace brisko {

namespace {

// How long the program's end and a restart wait for a change under way to finish.
constexpr std::chrono::milliseconds kLockWait = kCupsQuestionLimit;

std::atomic<bool>& ending() {
    static std::atomic<bool> flag{false};
    return flag;
}

// One retry at a time, however many restores found the print system silent.
void retry_later() {
    static std::atomic<bool> due{false};
    if (due.exchange(true)) return;
    try {
        std::thread([] {
            std::this_thread::sleep_for(kRestoreRetry);
            due = false;
            restore_default_printer();
        }).detach();
    } catch (const std::system_error&) {
        std::abort();
    }
}

void put_back_with_lock_then(bool end) {
    std::unique_lock lock(default_printer_lock(), std::defer_lock);
    // A change that does not finish in time is left to its own retry, or the next start.
    const bool locked = lock.try_lock_for(kLockWait);
    if (end) ending() = true;
    if (locked) restore_default_printer_locked();
}

}  // namespace

void SavedDefaultPrinter::store(std::string name) {
    const std::lock_guard lock(mutex_);
    name_ = std::move(name);
}

std::optional<std::string> SavedDefaultPrinter::take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(name_, std::nullopt);
}

bool SavedDefaultPrinter::holds_name() {
    const std::lock_guard lock(mutex_);
    return name_.has_value();
}

SavedDefaultPrinter& saved_default_printer() {
    static SavedDefaultPrinter saved;
    return saved;
}

std::timed_mutex& default_printer_lock() {
    static std::timed_mutex lock;
    return lock;
}

DefaultChange restore_default_printer_locked() {
    const std::optional<std::string> own = saved_default_printer().take();
    if (!own) return DefaultChange::done;
    const DefaultChange change = put_back_own_default(*own);
    switch (change) {
        case DefaultChange::done:
            if (!own->empty()) write_log("Standaardprinter teruggezet: '" + *own + "'");
            forget_pending_default();
            break;
        case DefaultChange::refused:
            forget_pending_default();
            break;
        case DefaultChange::no_answer:
            saved_default_printer().store(*own);
            if (!ending()) retry_later();
            break;
    }
    return change;
}

void restore_default_printer() {
    const std::lock_guard lock(default_printer_lock());
    if (ending()) return;
    restore_default_printer_locked();
}

void restore_default_printer_after(std::chrono::milliseconds delay) {
    // The timers are never cancelled: each restores whatever is kept when it wakes, and a later
    // one usually finds nothing.
    try {
        std::thread([delay] {
            std::this_thread::sleep_for(delay);
            restore_default_printer();
        }).detach();
    } catch (const std::system_error&) {
        // The shell's rule for a thread that cannot start: stop at once.
        std::abort();
    }
}

void put_back_default_printer_now() {
    put_back_with_lock_then(false);
}

void put_back_default_printer_before_end() {
    put_back_with_lock_then(true);
}

bool default_printer_ending() {
    return ending();
}

void put_back_left_behind_default_printer() {
    const std::lock_guard lock(default_printer_lock());
    if (ending()) return;
    const auto pending = read_pending_default();
    if (!pending) return;
    // A switch of this run has its own record and its own restore.
    if (saved_default_printer().holds_name()) return;
    if (!same_printer(own_default_printer(), pending->stand_in)) {
        // The operator chose a default of their own since: that one stays.
        forget_pending_default();
        return;
    }
    saved_default_printer().store(pending->own);
    restore_default_printer_locked();
}

}  // namespace brisko
