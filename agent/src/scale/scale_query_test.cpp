/*
 * Table tests for query_value and check_scale_query. Whole variants are compared, so a row checks
 * both which alternative came back and every field of it. The PrintTo overloads let gtest show
 * either alternative in a failure message, and port builds the expected settings with the
 * remaining fields at their defaults.
 */
#include "scale/scale_query.h"

#include <gtest/gtest.h>

#include <ostream>

namespace brisko {

// Kept in brisko rather than the anonymous namespace, because gtest finds PrintTo by
// argument-dependent lookup in the type's namespace. The uint8_t fields and the enum are cast to
// int so they print as numbers, not characters.
void PrintTo(const ScaleSettings& s, std::ostream* os) {
    *os << "{" << s.port << ", " << s.baud << ", " << int(s.data_bits) << ", " << int(s.parity)
        << ", " << int(s.stop_bits) << "}";
}

void PrintTo(const QueryRefusal& r, std::ostream* os) {
    *os << "refused: " << r.text;
}

namespace {

using Checked = std::variant<ScaleSettings, QueryRefusal>;

// The parameters follow ScaleSettings' field order, which the braced return fills in.
ScaleSettings port(std::string name, std::uint32_t baud = 9600, std::uint8_t bits = 8,
                   Parity parity = Parity::none, std::uint8_t stop = 1) {
    return {std::move(name), baud, bits, parity, stop};
}

TEST(ScaleQuery, Checks) {
    // Rows trace the fallback rules. baud=-1 and baud=4294967296 do not parse as uint32_t and give
    // 9600. bits=256 and stop=256 overflow uint8_t and give the defaults, while bits=255 parses
    // and is refused. "%20even" keeps its blank, so it is no parity word. Only the first port pair
    // counts, so COM3x is refused even with a valid COM4 after it.
    const std::pair<const char*, Checked> cases[] = {
        // port: the name as it will be opened, and the two refusals
        {"port=com3", port("COM3")},
        {"port=COM1", port("COM1")},
        {"port=COM64", port("COM64")},
        {"port=COM03", port("COM03")},
        {"port=COM+5", port("COM+5")},
        {"port=cOm7", port("COM7")},
        {"port=COM0", QueryRefusal{kBadPortNumber}},
        {"port=COM65", QueryRefusal{kBadPortNumber}},
        {"port=COM4294967295", QueryRefusal{kBadPortNumber}},
        {"port=COM4294967296", QueryRefusal{kBadPortName}},  // beyond 32 bits: not a number
        {"port=COM", QueryRefusal{kBadPortName}},
        {"port=LPT1", QueryRefusal{kBadPortName}},
        {"port=COM3x", QueryRefusal{kBadPortName}},
        {"port=COM-3", QueryRefusal{kBadPortName}},
        {"port=COM++3", QueryRefusal{kBadPortName}},
        {"port=COM+", QueryRefusal{kBadPortName}},
        {"port=COM%203", QueryRefusal{kBadPortName}},  // "COM 3"
        {"port=COM%33", QueryRefusal{kBadPortName}},   // only %20 is decoded
        {"port=", QueryRefusal{kBadPortName}},
        {"", QueryRefusal{kBadPortName}},
        {"baud=9600", QueryRefusal{kBadPortName}},
        {"Port=COM3", QueryRefusal{kBadPortName}},  // keys are case-sensitive
        {"port", QueryRefusal{kBadPortName}},
        {"port=COM3&port=COM4", port("COM3")},
        {"port=COM3x&port=COM4", QueryRefusal{kBadPortName}},
        // baud: anything that is no 32-bit number counts as 9600
        {"port=COM3&baud=abc", port("COM3")},
        {"port=COM3&baud=", port("COM3")},
        {"port=COM3&baud=4294967296", port("COM3")},
        {"port=COM3&baud=99999999999999999999", port("COM3")},
        {"port=COM3&baud=-1", port("COM3")},
        {"port=COM3&baud=+2400", port("COM3", 2400)},
        {"port=COM3&baud=19200", port("COM3", 19200)},
        {"port=COM3&baud=1200", port("COM3", 1200)},
        {"port=COM3&baud=300", QueryRefusal{kBadBaud}},
        {"port=COM3&baud=115200", QueryRefusal{kBadBaud}},
        {"port=COM3&baud=0", QueryRefusal{kBadBaud}},
        // bits: 8-bit numbers; a larger one counts as 8
        {"port=COM3&bits=7", port("COM3", 9600, 7)},
        {"port=COM3&bits=300", port("COM3")},
        {"port=COM3&bits=256", port("COM3")},
        {"port=COM3&bits=x", port("COM3")},
        {"port=COM3&bits=6", QueryRefusal{kBadDataBits}},
        {"port=COM3&bits=255", QueryRefusal{kBadDataBits}},
        // parity: any letter case
        {"port=COM3&parity=EVEN", port("COM3", 9600, 8, Parity::even)},
        {"port=COM3&parity=Oneven", port("COM3", 9600, 8, Parity::odd)},
        {"port=COM3&parity=odd", port("COM3", 9600, 8, Parity::odd)},
        {"port=COM3&parity=GEEN", port("COM3")},
        {"port=COM3&parity=None", port("COM3")},
        {"port=COM3&parity=", port("COM3")},
        {"port=COM3&parity=mark", QueryRefusal{kBadParity}},
        {"port=COM3&parity=%20even", QueryRefusal{kBadParity}},
        // stop
        {"port=COM3&stop=2", port("COM3", 9600, 8, Parity::none, 2)},
        {"port=COM3&stop=+2", port("COM3", 9600, 8, Parity::none, 2)},
        {"port=COM3&stop=256", port("COM3")},
        {"port=COM3&stop=0", QueryRefusal{kBadStopBits}},
        {"port=COM3&stop=3", QueryRefusal{kBadStopBits}},
        // everything at once, in any order of the pairs
        {"stop=2&parity=even&bits=7&baud=2400&port=com12", port("COM12", 2400, 7, Parity::even, 2)},
    };
    // The query text is streamed so a failing row names itself.
    for (const auto& [query, expected] : cases) {
        EXPECT_EQ(check_scale_query(query), expected) << query;
    }
}

// Each row drops or corrects the key that decided the row above, so the next key in check order
// decides. The pairs stand in reverse check order, which shows that a pair's position in the
// string plays no part.
TEST(ScaleQuery, FirstWrongKeyDecides) {
    const std::pair<const char*, std::string_view> cases[] = {
        {"stop=3&parity=mark&bits=6&baud=300&port=COM0", kBadPortNumber},
        {"stop=3&parity=mark&bits=6&baud=300&port=COM1", kBadBaud},
        {"stop=3&parity=mark&bits=6&port=COM1", kBadDataBits},
        {"stop=3&parity=mark&port=COM1", kBadParity},
        {"stop=3&port=COM1", kBadStopBits},
    };
    for (const auto& [query, text] : cases) {
        EXPECT_EQ(check_scale_query(query), Checked(QueryRefusal{text})) << query;
    }
}

// Exercises query_value's splitting. A pair with no "=", such as "a", is skipped. The value runs
// from the first "=" to the next "&". Keys must match exactly and are not decoded. Empty pairs
// from "&&" or a trailing "&" are passed over.
TEST(ScaleQuery, Value) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"a=1&b=2", "b", "2"},
        {"a=1&a=2", "a", "1"},
        {"a&a=2", "a", "2"},        // a pair without "=" is skipped
        {"a=x=y", "a", "x=y"},      // split at the first "="
        {"a=%20b%2", "a", " b%2"},  // only whole "%20"s are decoded
        {"a=%2520", "a", "%2520"},
        {"a=+1", "a", "+1"},
        {"A=1", "a", ""},
        {"a%20=1", "a ", ""},  // keys are not decoded
        {"=v", "", "v"},
        {"a=", "a", ""},
        {"", "a", ""},
        {"&&a=3&", "a", "3"},
    };
    for (const auto& [query, key, value] : cases) {
        EXPECT_EQ(query_value(query, key), value) << query << " / " << key;
    }
}

}  // namespace
}  // namespace brisko
