/*
 * Computes SHA-256 through OpenSSL's EVP calls and hands the digest bytes to lower_hex for the
 * text. Any failed step gives an empty string instead.
 */
#include <openssl/evp.h>

#include <array>
#include <memory>

#include "update/digest.h"

namespace brisko {

namespace {

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

std::string sha256_hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    const std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
        return {};  // matches no manifest digest
    }
    // The span covers only the `length` bytes that EVP_DigestFinal_ex wrote, not the whole
    // EVP_MAX_MD_SIZE array.
    return lower_hex(std::span(digest.data(), length));
}

}  // namespace brisko
