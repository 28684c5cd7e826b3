#pragma once

#include <string>
#include <string_view>

// The user's default printer, as the system keeps it. One file per system:
// default_printer_linux.cpp (CUPS) here. Silent printing switches it for a moment and puts the
// operator's own default back afterwards.

namespace brisko {

// The default printer's name; "" when there is none or it cannot be read. Any thread.
std::string default_printer_name();

// Makes `name` the user's default printer: true when the system took it. An unknown printer
// gives false and changes nothing. Any thread.
bool set_default_printer(std::string_view name);

}  // namespace brisko
