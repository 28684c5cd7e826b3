#pragma once

#include <functional>
#include <string>
#include <string_view>

// What remote support needs of the shell's windows, given by the shell so that this library
// stays free of the window toolkit. Empty functions do nothing (French: false).

namespace brisko {

// One fixed text in the operator's two languages.
struct DutchFrench {
    std::string_view nl;
    std::string_view fr;

    std::string_view pick(bool french) const { return french ? fr : nl; }
};

struct ShellSeam {
    // True when the operator's interface language is French; asked each time a text is chosen.
    std::function<bool()> is_french;
    // A warning box owned by the shell's first open window; returns once the operator closed it.
    std::function<void(std::string_view title, std::string_view text)> show_warning;
    // Runs the script in the till window's page when the till window exists; errors ignored.
    std::function<void(std::string script)> eval_in_till;
};

}  // namespace brisko
