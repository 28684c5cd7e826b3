/*
 * Returns an environment variable's bytes from getenv, or nothing when it is unset or not valid
 * UTF-8.
 */
#include <cstdlib>

#include "common/environment.h"
#include "common/utf8.h"

namespace brisko {

std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace brisko
