#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/expected.h"

namespace brisko {

// How many header bytes precede a received message that does not begin with "<": 2 under
// "len2", 4 under every other framing ("geen" included).
std::size_t header_size(std::string_view framing);

// The length that a received header announces: 16-bit big-endian under "len2", 32-bit
// little-endian under "len4le", 32-bit big-endian otherwise.
std::uint32_t decode_header(std::string_view framing, std::string_view header);

// The header written before a message of `length` bytes: none under "geen", else as decoded
// above. A length that the header field cannot hold is refused rather than sent truncated.
Expected<std::string> encode_header(std::string_view framing, std::size_t length);

}  // namespace brisko
