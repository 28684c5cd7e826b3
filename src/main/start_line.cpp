#include "main/start_line.h"

#include <cstdio>

#include "common/utf8.h"

namespace brisko {

namespace {

// One argument in double quotes, with backslashes, quotes and control characters escaped.
std::string quoted(const std::string& argument) {
    std::string out = "\"";
    for (const char c : lossy_utf8(argument)) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    char escaped[16];
                    std::snprintf(escaped, sizeof escaped, "\\u{%x}", byte);
                    out += escaped;
                } else {
                    out.push_back(c);
                }
        }
    }
    return out + "\"";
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
