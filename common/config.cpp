/*
 * Reads and writes the pairing record in config.json under the data folder. load_config feeds the
 * file's text to parse_config, which checks the UTF-8, pulls out the four strings in
 * config_shape's key order and demands a non-blank token. save_config makes the folder first, then
 * writes config_json_text's fixed layout in its place.
 */
#include "common/config.h"

#include <nlohmann/json.hpp>

#include "common/data_dir.h"
#include "common/file_io.h"
#include "common/json_record.h"
#include "common/utf8.h"

#ifndef BRISKO_TILL_BASE_URL
#error "BRISKO_TILL_BASE_URL must be set by the build"
#endif

namespace brisko {

namespace {

constexpr const char* kConfigFile = "config.json";

const StringRecordShape& config_shape() {
    static const StringRecordShape shape{{"store_id", "token", "kassa_url", "api_url"}, true};
    return shape;
}

std::string json_string(const std::string& text) {
    // Quotes and escapes one string. The replace handler turns invalid UTF-8 into U+FFFD instead
    // of throwing, and non-ASCII text stays unescaped.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::optional<Config> parse_config(std::string_view text) {
    if (!is_valid_utf8(text)) return std::nullopt;
    auto fields = read_string_record(text, config_shape());
    if (!fields) return std::nullopt;
    Config config{std::move((*fields)[0]), std::move((*fields)[1]), std::move((*fields)[2]),
                  std::move((*fields)[3])};
    // Blankness is judged on a trimmed view, but the token is kept as written: "  tok  " stays "
    // tok  ".
    if (trim_unicode_whitespace(config.token).empty()) return std::nullopt;
    return config;
}

std::optional<Config> load_config() {
    const auto text = read_file(data_dir() / kConfigFile);
    return text ? parse_config(*text) : std::nullopt;
}

std::string config_json_text(const Config& config) {
    return "{\n  \"store_id\": " + json_string(config.store_id) +
           ",\n  \"token\": " + json_string(config.token) +
           ",\n  \"kassa_url\": " + json_string(config.kassa_url) +
           ",\n  \"api_url\": " + json_string(config.api_url) + "\n}";
}

std::optional<std::string> save_config(const Config& config) {
    std::error_code error;
    if (!create_data_dir(error)) {
        return "kon map " + data_dir().string() + " niet aanmaken: " + error.message();
    }
    // The file holds the API token: only its owner may read it.
    error = replace_private_file(data_dir() / kConfigFile, config_json_text(config));
    if (error) return "kon config.json niet opslaan: " + error.message();
    return std::nullopt;
}

std::string till_base_url(std::string_view kassa_url) {
    std::string_view base = trim_unicode_whitespace(kassa_url);
    // Emptiness is checked before the slashes are stripped, so "///" gives "" rather than the
    // built-in URL.
    if (base.empty()) base = BRISKO_TILL_BASE_URL;
    while (base.ends_with('/')) base.remove_suffix(1);
    return std::string(base);
}

}  // namespace brisko
