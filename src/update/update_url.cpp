#include "update/update_url.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>

#include "common/utf8.h"

namespace brisko {

namespace {

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlFree>;

struct TextFree {
    void operator()(char* text) const { curl_free(text); }
};

// One part of a parsed URL; nothing when the URL has no such part.
std::optional<std::string> part(CURLU* url, CURLUPart which) {
    char* raw = nullptr;
    if (curl_url_get(url, which, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
    const std::unique_ptr<char, TextFree> owned(raw);
    return std::string(raw);
}

std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

UrlHandle parse_handle(std::string_view text) {
    UrlHandle url(curl_url());
    if (!url) return nullptr;
    if (curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) {
        return nullptr;
    }
    return url;
}

}  // namespace

std::string update_base_url() {
    // Taken unchanged: not trimmed, and empty counts as set. Only valid UTF-8 is a text.
    if (const char* value = std::getenv("BRISKO_POS_UPDATE_URL");
        value != nullptr && is_valid_utf8(value)) {
        return value;
    }
    return std::string(BRISKO_API_BASE_URL) + "/downloads/brisko-pos";
}

std::optional<ParsedUrl> parse_url(std::string_view text) {
    const UrlHandle url = parse_handle(text);
    if (!url) return std::nullopt;
    auto written = part(url.get(), CURLUPART_URL);
    auto scheme = part(url.get(), CURLUPART_SCHEME);
    if (!written || !scheme) return std::nullopt;
    auto host = part(url.get(), CURLUPART_HOST);
    if (host) host = ascii_lower(std::move(*host));
    return ParsedUrl{std::move(*written), ascii_lower(std::move(*scheme)), std::move(host)};
}

std::string manifest_url(std::string_view base, std::uint64_t unix_seconds) {
    const std::string plain = std::string(base) + "/latest.json";
    const UrlHandle url = parse_handle(plain);
    if (!url) return plain;
    const std::string pair = "t=" + std::to_string(unix_seconds);
    const auto query = part(url.get(), CURLUPART_QUERY);
    const std::string joined = query && !query->empty() ? *query + "&" + pair : pair;
    if (curl_url_set(url.get(), CURLUPART_QUERY, joined.c_str(), 0) != CURLUE_OK) return plain;
    return part(url.get(), CURLUPART_URL).value_or(plain);
}

Expected<std::string> checked_download_link(std::string_view link, std::string_view base) {
    const auto parsed_link = parse_url(link);
    if (!parsed_link) return Failure{std::string(kInvalidLink)};
    const auto parsed_base = parse_url(base);
    if (!parsed_base) return Failure{std::string(kInvalidBase)};
    if (parsed_link->host != parsed_base->host) return Failure{std::string(kForeignLink)};
    if (parsed_base->scheme == "https" && parsed_link->scheme != "https") {
        return Failure{std::string(kForeignLink)};
    }
    return parsed_link->text;
}

}  // namespace brisko
