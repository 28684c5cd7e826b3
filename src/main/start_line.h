#pragma once

#include <string>
#include <vector>

namespace brisko {

// "Brisko POS 2.0.16 gestart. Argumenten: ["--klantdisplay"]": the arguments in their debug form.
std::string start_line(const std::vector<std::string>& arguments);

}  // namespace brisko
