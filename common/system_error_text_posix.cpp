/*
 * On POSIX the standard system category already gives strerror's text, so both functions use it
 * directly.
 */
#include "common/system_error_text.h"

namespace brisko {

std::string system_error_text(int code) {
    return std::system_category().message(code);
}

std::error_code system_error_code(int code) {
    return {code, std::system_category()};
}

}  // namespace brisko
