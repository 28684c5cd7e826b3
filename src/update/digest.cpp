/*
 * Computes a SHA-256 digest through OpenSSL's EVP interface and writes it as lower-case
 * hexadecimal, then compares that text with a manifest's digest. A failed hash gives an empty
 * string, and digest_matches rejects any empty computed digest.
 */
#include "update/digest.h"

#include <openssl/evp.h>

#include <array>
#include <memory>

#include "common/utf8.h"

namespace brisko {

namespace {

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Only A to Z are folded; every other byte, UTF-8 included, is compared as it is.
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // The unique_ptr frees the context on every return path, the failure return included.
    const std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
        return {};  // matches no manifest digest
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: byte 0xBA gives "b" then "a".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

bool digest_matches(std::string_view computed, std::string_view manifest_digest) {
    manifest_digest = trim_unicode_whitespace(manifest_digest);
    // A failed hash yields an empty string, so this check keeps it from matching even an empty
    // manifest digest.
    if (computed.empty() || computed.size() != manifest_digest.size()) return false;
    for (std::size_t i = 0; i < computed.size(); ++i) {
        if (ascii_lower(computed[i]) != ascii_lower(manifest_digest[i])) return false;
    }
    return true;
}

}  // namespace brisko
