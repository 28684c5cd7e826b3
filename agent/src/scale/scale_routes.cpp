#include "scale/scale_routes.h"

namespace brisko {

Reply handle_scale(const LogCallback&, std::string_view, std::string_view) {
    return text_reply(404, "404 page not found");
}

}  // namespace brisko
