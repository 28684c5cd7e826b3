#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisko {

// How a record of text fields may be written in JSON.
struct StringRecordShape {
    std::vector<std::string_view> keys;  // the fields, in the order of the array form
    bool missing_allowed = false;        // a missing key (or trailing array element) reads as ""
};

// Reads a record of text fields that is either an object (keys in any order, other members
// skipped whatever their value) or an array of strings in the order of `keys`. A known key given
// twice, a known key whose value is not a string, an array that is too long (or, when missing
// fields are not allowed, too short) or holds a non-string, and anything after the value but
// JSON white space: nothing. A leading byte-order mark is refused like any other stray byte.
std::optional<std::vector<std::string>> read_string_record(std::string_view json,
                                                           const StringRecordShape& shape);

}  // namespace brisko
