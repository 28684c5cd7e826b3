#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brisko {

// The body of a /print request: the printer's name and the job's bytes (the UTF-8 of `data`).
struct PrintRequest {
    std::string printer;
    std::string data;

    bool operator==(const PrintRequest&) const = default;
};

// Reads {"printer": …, "data": …} (other members ignored) or ["printer", "data"]; nothing when
// the body is neither, a field is missing, doubled or not a string, or anything follows the value.
std::optional<PrintRequest> read_print_request(std::string_view body);

}  // namespace brisko
