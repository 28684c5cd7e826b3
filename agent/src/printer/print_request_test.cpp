/*
 * Checks read_print_request against bodies it must accept, each with the request it yields, and
 * against bodies it must refuse; a failing case is reported with its body text.
 */
#include "printer/print_request.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

TEST(PrintRequest, AcceptedBodies) {
    // Accepted: either key order, the array form, extra members of any type, surrounding
    // whitespace, empty and blank strings, and raw UTF-8. JSON escapes are decoded to UTF-8 and an
    // escaped NUL is kept, which is why that expectation gives its length of 5.
    const std::pair<std::string_view, PrintRequest> cases[] = {
        {R"({"printer":"P1","data":"x"})", {"P1", "x"}},
        {R"({"data":"x","printer":"P1"})", {"P1", "x"}},
        {R"(["P1","x"])", {"P1", "x"}},
        {R"({"printer":"P1","data":"x","name":"bon 12","copies":[1,{"a":null}]})", {"P1", "x"}},
        {" \r\n\t{\"printer\":\"P1\",\"data\":\"x\"}\n ", {"P1", "x"}},
        {R"({"printer":"","data":""})", {"", ""}},
        {R"({"printer":" ","data":"x"})", {" ", "x"}},
        {R"({"printer":"P1","data":"\u001ba\u00e9\u0000"})",
         {"P1", std::string("\x1b"
                            "a\xC3\xA9\0",
                            5)}},
        {"{\"printer\":\"Caf\xC3\xA9\",\"data\":\"\xF0\x9F\x98\x80\"}",
         {"Caf\xC3\xA9", "\xF0\x9F\x98\x80"}},
    };
    for (const auto& [body, expected] : cases) {
        EXPECT_EQ(read_print_request(body), expected) << body;
    }
}

TEST(PrintRequest, RefusedBodies) {
    // Refused: anything that is not an object or a two-element array, a missing, doubled or
    // differently cased key, a non-string value, text after the value, a lone surrogate or cut-off
    // UTF-8, and a leading byte-order mark.
    const std::string_view cases[] = {
        "",
        "null",
        "not json",
        R"("P1")",
        R"({"printer":"P1"})",                        // no data
        R"({"data":"x"})",                            // no printer
        R"({"printer":"P1","data":"x","data":"y"})",  // data twice
        R"({"printer":"P1","printer":"P1","data":"x"})",
        R"({"printer":"P1","data":5})",  // not a string
        R"({"printer":null,"data":"x"})",
        R"({"printer":["P1"],"data":"x"})",
        R"({"printer":"P1","data":"x"} x)",  // something after the value
        R"({"printer":"P1","data":"x"}{})",
        R"({"Printer":"P1","data":"x"})",  // keys are case-sensitive
        R"(["P1"])",                       // too short
        R"(["P1","x","y"])",               // too long
        R"(["P1",1])",
        R"({"printer":"P1","data":"\ud800"})",     // a lone surrogate is no character
        "{\"printer\":\"P1\",\"data\":\"\xC3\"}",  // nor is a cut-off UTF-8 sequence
        "\xEF\xBB\xBF{\"printer\":\"P1\",\"data\":\"x\"}",
    };
    for (const auto body : cases) {
        EXPECT_EQ(read_print_request(body), std::nullopt) << body;
    }
}

}  // namespace
}  // namespace brisko
