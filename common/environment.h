#pragma once

#include <optional>
#include <string>

namespace brisko {

// The environment variable's value as UTF-8 text (an empty value is a value); nothing when it is
// unset or its value is not valid Unicode. Windows keeps its environment in UTF-16, which is
// read as it is: the C library's copy holds the ANSI code page's text, which loses every letter
// outside that page.
std::optional<std::string> environment_value(const char* name);

}  // namespace brisko
