#pragma once

#include <string>
#include <string_view>

namespace brisko {

// The SHA-256 digest of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// True when the manifest's digest, trimmed of white space, has the computed digest's length and
// digits (ASCII letters compared without regard to case). An empty digest never matches.
bool digest_matches(std::string_view computed, std::string_view manifest_digest);

}  // namespace brisko
