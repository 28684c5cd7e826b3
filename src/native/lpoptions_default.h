#pragma once

#include <string>
#include <string_view>

namespace brisko {

// The printer that an lpoptions file makes the default: the name (with "/instance" when it names
// a saved set of a printer's options) of its last "Default" line, "" when it has none. The
// keyword is matched without regard to case, as libcups does.
std::string default_in_lpoptions(std::string_view lpoptions);

}  // namespace brisko
