#pragma once

#include <string>
#include <string_view>

namespace brisko {

// One key or value of an HTML form: "+" is a blank, "%" with two hex digits is that byte, any other
// "%" stays; the bytes are then read as UTF-8, each ill-formed part becoming U+FFFD.
std::string form_decode(std::string_view piece);

}  // namespace brisko
