#include "main/start_line.h"

#include "common/log_text.h"

namespace brisko {

namespace {

// One argument in double quotes, with backslashes and quotes escaped, then control characters.
std::string quoted(const std::string& argument) {
    std::string out;
    for (const char c : argument) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return "\"" + escape_controls(out) + "\"";
}

}  // namespace

std::string start_line(const std::vector<std::string>& arguments) {
    std::string line = BRISKO_PRODUCT " " BRISKO_VERSION " gestart. Argumenten: [";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) line += ", ";
        line += quoted(arguments[i]);
    }
    return line + "]";
}

}  // namespace brisko
