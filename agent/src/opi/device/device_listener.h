#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "opi/opi_shared.h"

namespace brisko {

// Makes sure a listener for the terminal's device requests runs on `port` (all local addresses)
// and admits only `terminal_ip` (every peer while it is empty). A listener on another port is
// stopped first and has closed its port before the new one binds, so that a switch back to it
// finds it free. Nothing when a listener runs, else the error text.
std::optional<std::string> ensure_device_listener(const std::shared_ptr<OpiShared>& opi,
                                                  std::uint16_t port,
                                                  const std::string& terminal_ip);

}  // namespace brisko
