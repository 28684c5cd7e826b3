#include "update/digest.h"

#include "common/utf8.h"

namespace brisko {

namespace {

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string lower_hex(std::span<const unsigned char> bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0x0F];
    }
    return hex;
}

bool digest_matches(std::string_view computed, std::string_view manifest_digest) {
    manifest_digest = trim_unicode_whitespace(manifest_digest);
    if (computed.empty() || computed.size() != manifest_digest.size()) return false;
    for (std::size_t i = 0; i < computed.size(); ++i) {
        if (ascii_lower(computed[i]) != ascii_lower(manifest_digest[i])) return false;
    }
    return true;
}

}  // namespace brisko
