/*
 * Decodes one HTML form piece byte by byte into a buffer, then passes the result through
 * lossy_utf8.
 */
#include "common/form_decode.h"

#include "common/utf8.h"

namespace brisko {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string form_decode(std::string_view piece) {
    std::string bytes;
    bytes.reserve(piece.size());
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        if (c == '+') {
            bytes += ' ';
            continue;
        }
        // The escape needs both digits inside the piece: "%4" at the end, or "%zz", falls through
        // and keeps the "%" as it is.
        if (c == '%' && i + 2 < piece.size()) {
            const int high = hex_digit(piece[i + 1]);
            const int low = hex_digit(piece[i + 2]);
            if (high >= 0 && low >= 0) {
                // Example: "%C3%A9" gives the bytes 12*16+3 = 195 and 10*16+9 = 169, which
                // together read as é.
                bytes += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        bytes += c;
    }
    return lossy_utf8(bytes);
}

}  // namespace brisko
