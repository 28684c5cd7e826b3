#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/expected.h"

namespace brisko {

// The update manifest latest.json: what version is on offer and where its installer lies.
struct Latest {
    std::string version;
    std::string url;
    std::string sha256;
    std::optional<std::string> notes;  // absent and null are the same: no notes

    bool operator==(const Latest&) const = default;
};

// Reads the manifest strictly: an object (other keys ignored, whatever their value) or an array
// of exactly the four values in the order version, url, sha256, notes. A key given twice, a
// missing required key, a value of the wrong type or anything but white space after the value
// is refused. The failure describes the fault with its line and column ("missing field `sha256`
// at line 1 column 42"); the record is called "struct Latest".
Expected<Latest> read_latest(std::string_view json);

}  // namespace brisko
