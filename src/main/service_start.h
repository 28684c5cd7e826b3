#pragma once

#include "common/config.h"

namespace brisko {

class App;

// Starts the background services once per process; every later call returns at once.
void start_services(App& app, const Config& config);

}  // namespace brisko
