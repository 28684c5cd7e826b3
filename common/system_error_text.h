#pragma once

#include <string>
#include <system_error>

namespace brisko {

// The system's own description of an error code, as UTF-8 in the user's language, without a line
// end or a closing full stop: strerror's text of an errno value here, Windows' message of a
// Windows or Winsock error code there ("Connection refused", "Accès refusé").
std::string system_error_text(int code);

// The system's error code as a std::error_code whose message() is system_error_text(code) and
// that compares with std::errc values as the standard library's system category does.
std::error_code system_error_code(int code);

}  // namespace brisko
