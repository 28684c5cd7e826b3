#include "opi/opi_routes.h"

namespace brisko {

Reply handle_opi(const AgentHandle&, std::string_view, std::string_view, std::string_view,
                 std::string_view) {
    // The payment-terminal routes are not served yet.
    return text_reply(404, "404 page not found");
}

}  // namespace brisko
