/*
 * Resolves a redirect's Location against the current URL with plain string searches. An absolute
 * location passes through; any other is joined to the scheme, origin, path or folder that its
 * first characters call for.
 */
#include "maker/redirect_target.h"

namespace brisko {

namespace {

constexpr std::string_view kSchemeEnd = "://";

bool is_absolute(std::string_view location) {
    const auto scheme_end = location.find(kSchemeEnd);
    return scheme_end != std::string_view::npos && location.find_first_of("/?#") > scheme_end;
}

}  // namespace

std::string redirect_target(std::string_view current_url, std::string_view location) {
    if (is_absolute(location)) return std::string(location);
    const auto scheme_end = current_url.find(kSchemeEnd);
    if (scheme_end == std::string_view::npos) return std::string(location);
    if (location.starts_with("//")) {
        return std::string(current_url.substr(0, scheme_end + 1)) + std::string(location);
    }
    const auto path_start = current_url.find_first_of("/?#", scheme_end + kSchemeEnd.size());
    const std::string_view origin = current_url.substr(0, path_start);
    if (location.starts_with("/")) return std::string(origin) + std::string(location);
    // With no '?' or '#' the length is npos minus path_start, which substr clamps to the rest of
    // the URL.
    const std::string_view path =
        path_start == std::string_view::npos
            ? std::string_view()
            : current_url.substr(path_start,
                                 current_url.find_first_of("?#", path_start) - path_start);
    if (location.starts_with("?"))
        return std::string(origin) + std::string(path) + std::string(location);
    // From "/x/y" the folder is "/x/"; with no path at all it falls back to "/".
    const auto folder_end = path.rfind('/');
    const std::string_view folder = folder_end == std::string_view::npos
                                        ? std::string_view("/")
                                        : path.substr(0, folder_end + 1);
    return std::string(origin) + std::string(folder) + std::string(location);
}

}  // namespace brisko
