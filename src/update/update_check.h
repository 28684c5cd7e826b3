#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "maker/http_client.h"

// The update check: reads the manifest, asks the operator, downloads and verifies the installer,
// starts it and ends the program. Free of any window system: the program hands it its dialogs,
// its language, the payment test and the way to end through an UpdateHost.

namespace brisko {

// One check's boxes, all owned by the window that was looked up when the check began.
struct UpdateDialogs {
    std::function<bool(const std::string& title, const std::string& question)> ask_yes_no;
    std::function<void(const std::string& title, const std::string& message, bool warning)>
        show_message;
};

// What the check reaches of the program around it. Empty functions mean: no box, Dutch, no
// payment, nothing to end.
struct UpdateHost {
    std::function<UpdateDialogs()> dialogs;  // looks the owner window up now
    std::function<bool()> is_french;
    std::function<bool()> payment_in_progress;
    std::function<void()> exit_program;  // asks the event loop to end the program with code 0
};

// The largest installer read; a longer one is cut there and then fails the digest test.
inline constexpr std::size_t kMaxInstallerBytes = 209'715'200;

// The update client's settings: the maker's user agent, 15 s to connect, 300 s per request,
// at most 5 redirects, bodies cut at kMaxInstallerBytes.
HttpOptions update_http_options();

struct UpdateSettings {
    HttpOptions http = update_http_options();
    std::chrono::milliseconds delay{20'000};  // before the automatic check
};

// True while a check runs; one atomic exchange lets a single check in.
extern std::atomic<bool> UPDATE_RUNNING;

// The check itself, on the calling thread. Interactive: also reports "up to date", a running
// payment and every failure. Automatic: shows only the question; its failures stay silent.
void run_update_check(const UpdateHost& host, bool interactive,
                      const UpdateSettings& settings = {});

// Runs the check on a detached thread of its own and returns at once.
void start_update_check(UpdateHost host, bool interactive, UpdateSettings settings = {});

// Thread body of the automatic check: waits `settings.delay`, then starts the check only when
// the till is paired.
void delayed_update_check(UpdateHost host, UpdateSettings settings = {});

}  // namespace brisko
