#pragma once

#include <string>

#include "common/system_error_text.h"

namespace brisko {

// A system error as the payment-terminal link reports it: "Connection refused (os error 111)".
inline std::string os_error_text(int code) {
    return system_error_text(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace brisko
