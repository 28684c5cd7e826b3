#include "common/settings.h"

#include "common/data_dir.h"
#include "common/file_io.h"
#include "common/utf8.h"

namespace brisko {

namespace {

constexpr const char* kSettingsFile = "instellingen.json";
constexpr double kDefaultZoom = 0.9;

}  // namespace

nlohmann::json parse_settings(std::string_view text) {
    // The JSON reader would skip a byte-order mark; such a file counts as broken.
    if (text.starts_with("\xEF\xBB\xBF") || !is_valid_utf8(text)) return nlohmann::json::object();
    auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    return value.is_object() ? value : nlohmann::json::object();
}

nlohmann::json load_settings() {
    const auto text = read_file(data_dir() / kSettingsFile);
    return text ? parse_settings(*text) : nlohmann::json::object();
}

void set_setting(std::string_view key, nlohmann::json value) {
    auto settings = load_settings();
    settings[std::string(key)] = std::move(value);
    std::error_code ignored;
    create_data_dir(ignored);
    // A new file renamed over the old one: whatever stood there (a FIFO no one reads, say) can
    // neither hold the caller up nor keep half a file.
    namespace fs = std::filesystem;
    replace_file(data_dir() / kSettingsFile, settings.dump(),
                 fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                     fs::perms::others_read);
}

std::string print_mode_of(const nlohmann::json& settings) {
    const auto it = settings.find("printen");
    if (it != settings.end() && it->is_string()) {
        const auto& mode = it->get_ref<const std::string&>();
        if (mode == "stil" || mode == "venster") return mode;
    }
    return "auto";
}

double zoom_factor_of(const nlohmann::json& settings) {
    const auto it = settings.find("zoom");
    if (it != settings.end() && it->is_number()) {
        const double zoom = it->get<double>();
        if (zoom >= 0.5 && zoom <= 1.5) return zoom;
    }
    return kDefaultZoom;
}

std::string print_mode() {
    return print_mode_of(load_settings());
}

double zoom_factor() {
    return zoom_factor_of(load_settings());
}

}  // namespace brisko
