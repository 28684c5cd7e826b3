#pragma once

#include <optional>
#include <string>

#include "opi/opi_shared.h"
#include "opi/routes/opi_requests.h"

namespace brisko {

// Checks the settings in this order, completing them in place: trimmed IP address, default
// ports, default framing; stores the framing in the shared state before the ports are checked.
// Nothing when they hold, else the error text.
std::optional<std::string> validate_settings(Instelling& settings, OpiShared& opi);

}  // namespace brisko
