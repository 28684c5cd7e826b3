#pragma once

#include <string>
#include <system_error>

namespace brisko {

// A system error as the payment-terminal link reports it: "Connection refused (os error 111)".
inline std::string os_error_text(int code) {
    return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace brisko
