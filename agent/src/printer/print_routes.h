#pragma once

#include <string_view>

#include "common/log_callback.h"
#include "http/reply.h"

namespace brisko {

// POST /print: one raw job with the request's data to the request's printer.
Reply handle_print(const LogCallback& log, std::string_view method, std::string_view body);

// /printers: the names of the printers this PC knows, sorted.
Reply handle_printers();

}  // namespace brisko
