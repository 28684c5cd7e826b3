/*
 * Implements parse_url on Windows with WinHTTP's URL cracker, adding its own scheme and byte
 * checks, and builds the manifest address from a base. Text is rejected before cracking, and a
 * non-http scheme is renamed so its host is still read. manifest_url relies on parse_url to decide
 * whether the time may be added.
 */
#include <windows.h>
// windows.h first: winhttp.h needs its types.
#include <winhttp.h>

#include "common/wide_text.h"
#include "update/update_url.h"

namespace brisko {

namespace {

// Only A to Z change; the bytes of UTF-8 characters are left as they are.
std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool is_scheme_char(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The scheme before "://"; nothing when the text does not start with one.
std::optional<std::string> scheme_of(std::string_view text) {
    const auto end = text.find("://");
    // An end of 0 means an empty scheme, as in "://x".
    if (end == 0 || end == std::string_view::npos) return std::nullopt;
    for (std::size_t i = 0; i < end; ++i) {
        if (!is_scheme_char(text[i], i == 0)) return std::nullopt;
    }
    return ascii_lower(std::string(text.substr(0, end)));
}

// Blanks and control characters make a URL invalid; they are never quietly encoded.
bool has_forbidden_bytes(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return true;
    }
    return false;
}

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view text) {
    auto scheme = scheme_of(text);
    if (!scheme || has_forbidden_bytes(text)) return std::nullopt;
    // WinHTTP cracks http and https only; any other scheme has its authority read as http's.
    std::string crackable(text);
    if (*scheme != "http" && *scheme != "https") crackable.replace(0, scheme->size(), "http");
    const std::wstring wide = to_wide(crackable);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    // A nonzero length with a null pointer makes WinHttpCrackUrl point lpszHostName into `wide`
    // itself, so the host is copied out while `wide` still lives.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) {
        return std::nullopt;
    }
    std::optional<std::string> host;
    if (parts.lpszHostName != nullptr && parts.dwHostNameLength > 0) {
        host =
            ascii_lower(from_wide(std::wstring_view(parts.lpszHostName, parts.dwHostNameLength)));
    }
    return ParsedUrl{std::string(text), std::move(*scheme), std::move(host)};
}

std::string manifest_url(std::string_view base, std::uint64_t unix_seconds) {
    const std::string plain = std::string(base) + "/latest.json";
    if (!parse_url(plain)) return plain;
    // The fragment is split off first, so a "?" inside it is not taken for the query.
    const auto fragment_start = plain.find('#');
    std::string url = plain.substr(0, fragment_start);
    const std::string fragment =
        fragment_start == std::string::npos ? std::string() : plain.substr(fragment_start);
    const auto query_start = url.find('?');
    if (query_start == std::string::npos) {
        url += '?';
    } else if (query_start + 1 < url.size()) {
        url += '&';
    }
    return url + "t=" + std::to_string(unix_seconds) + fragment;
}

}  // namespace brisko
