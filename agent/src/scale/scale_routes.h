#pragma once

#include <string_view>

#include "common/log_callback.h"
#include "http/reply.h"

namespace brisko {

// /scale/ports and /scale/weight; any other /scale/ path is not found.
Reply handle_scale(const LogCallback& log, std::string_view path, std::string_view query);

}  // namespace brisko
