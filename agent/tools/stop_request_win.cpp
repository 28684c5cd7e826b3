/*
 * Turns console control events into a one-time promise that wait_for_stop_request waits on.
 */
#include <windows.h>

#include <future>

#include "stop_request.h"

namespace brisko {

namespace {

std::promise<void>& stop_requested() {
    static std::promise<void> requested;
    return requested;
}

BOOL WINAPI on_console_event(DWORD) {
    static std::once_flag once;
    // call_once keeps a second event from setting the promise twice; TRUE marks the event handled.
    std::call_once(once, [] { stop_requested().set_value(); });
    return TRUE;
}

}  // namespace

void hold_stop_requests() {
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

void wait_for_stop_request() {
    stop_requested().get_future().wait();
}

}  // namespace brisko
