#pragma once

#include <string>
#include <vector>

namespace brisko {

// COM1 to COM32, in that order, as far as they exist: a port that opens, or that another
// program (or a running reading) holds, is listed.
std::vector<std::string> list_com_ports();

}  // namespace brisko
