#pragma once

#include <string>
#include <string_view>

namespace brisko {

// Where a redirect's Location leads from `current_url`: an absolute URL as it stands, one that
// starts with "//" in the current scheme, one that starts with "/" or "?" on the current host or
// path, and any other relative to the current path's folder.
std::string redirect_target(std::string_view current_url, std::string_view location);

}  // namespace brisko
