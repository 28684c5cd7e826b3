/*
 * Computes SHA-256 through Windows CNG. Algorithm opens the provider and Hash creates a hash
 * object from it; Hash is declared later, so it is destroyed before the provider is closed. The
 * input is fed in pieces, and any failed step gives an empty string.
 */
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <array>
#include <limits>

#include "update/digest.h"

namespace brisko {

namespace {

// The NTSTATUS convention: any non-negative value is success.
bool succeeded(NTSTATUS status) {
    return status >= 0;
}

struct Algorithm {
    BCRYPT_ALG_HANDLE handle = nullptr;
    Algorithm() {
        if (!succeeded(BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
            // A cleared handle tells the destructor there is nothing to close.
            handle = nullptr;
        }
    }
    ~Algorithm() {
        if (handle != nullptr) BCryptCloseAlgorithmProvider(handle, 0);
    }
    Algorithm(const Algorithm&) = delete;
    Algorithm& operator=(const Algorithm&) = delete;
};

struct Hash {
    BCRYPT_HASH_HANDLE handle = nullptr;
    explicit Hash(BCRYPT_ALG_HANDLE algorithm) {
        if (!succeeded(BCryptCreateHash(algorithm, &handle, nullptr, 0, nullptr, 0, 0))) {
            handle = nullptr;
        }
    }
    ~Hash() {
        if (handle != nullptr) BCryptDestroyHash(handle);
    }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;
};

}  // namespace

std::string sha256_hex(std::string_view bytes) {
    const Algorithm algorithm;
    if (algorithm.handle == nullptr) return {};  // matches no manifest digest
    const Hash hash(algorithm.handle);
    if (hash.handle == nullptr) return {};
    // BCryptHashData takes at most 4 GiB a call.
    constexpr std::size_t kPiece = std::numeric_limits<ULONG>::max();
    while (!bytes.empty()) {
        const std::size_t size = bytes.size() < kPiece ? bytes.size() : kPiece;
        // BCryptHashData's parameter is non-const, hence the const_cast.
        auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
        if (!succeeded(BCryptHashData(hash.handle, data, static_cast<ULONG>(size), 0))) return {};
        bytes.remove_prefix(size);
    }
    // 32 bytes is SHA-256's digest size.
    std::array<unsigned char, 32> digest{};
    if (!succeeded(BCryptFinishHash(hash.handle, digest.data(), digest.size(), 0))) return {};
    return lower_hex(digest);
}

}  // namespace brisko
