/*
 * Runs handle_print over a table of requests and compares the status, body, content type and
 * collected log lines of each one; the streamed method and body name the failing row.
 */
#include "printer/print_routes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisko {
namespace {

// The refusals that never reach a spooler, so no CUPS is needed to see them.
TEST(PrintRoute, RefusalsBeforeTheSpooler) {
    struct Case {
        std::string_view method;
        std::string_view body;
        std::uint16_t status;
        std::string_view text;
        std::vector<std::string> log;
    };
    // A repeated "data" key is refused as unreadable. A two-element array is read with an empty
    // printer name, so it gets the printer refusal instead. Empty data comes back as a 500 with
    // its logged line.
    const Case cases[] = {
        {"GET", R"({"printer":"P1","data":"x"})", 405, "alleen POST", {}},
        {"PUT", R"({"printer":"P1","data":"x"})", 405, "alleen POST", {}},
        {"POST", "", 400, "ongeldige aanvraag", {}},
        {"POST", "{", 400, "ongeldige aanvraag", {}},
        {"POST", R"({"printer":"P1"})", 400, "ongeldige aanvraag", {}},
        {"POST", R"({"printer":"P1","data":"x","data":"x"})", 400, "ongeldige aanvraag", {}},
        {"POST", R"({"printer":"","data":"x"})", 400, "geen printer opgegeven", {}},
        {"POST", R"(["","x"])", 400, "geen printer opgegeven", {}},
        {"POST",
         R"({"printer":"P1","data":""})",
         500,
         "geen data om te printen",
         {"Printen mislukt naar 'P1': geen data om te printen"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        // A fresh collector for each case keeps one row's log lines out of the next row's check.
        const LogCallback log([&](std::string_view line) { lines.emplace_back(line); });
        const Reply reply = handle_print(log, c.method, c.body);
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.body;
        // text_reply ends its body with a newline, so each expected text gets one.
        EXPECT_EQ(reply.body, std::string(c.text) + "\n") << c.method << " " << c.body;
        EXPECT_EQ(reply.content_type, kTextContentType) << c.method << " " << c.body;
        EXPECT_EQ(lines, c.log) << c.method << " " << c.body;
    }
}

}  // namespace
}  // namespace brisko
