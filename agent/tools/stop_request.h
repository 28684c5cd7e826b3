#pragma once

namespace brisko {

// Makes the stop requests of this system (SIGINT and SIGTERM; Ctrl+C and closing the console on
// Windows) wait for wait_for_stop_request. Called before any thread starts.
void hold_stop_requests();

// Returns once a stop has been requested.
void wait_for_stop_request();

}  // namespace brisko
