/*
 * Sends each "/opi/" request to its handler by exact path. Info and status answer whatever the
 * method, and the other four routes answer 405 unless the method is POST. Any other path gets a
 * plain-text 404.
 */
#include "opi/routes/opi_routes.h"

#include "opi/routes/opi_route_handlers.h"

namespace brisko {

Reply handle_opi(const AgentHandle& handle, std::string_view method, std::string_view path,
                 std::string_view query, std::string_view body) {
    const auto& opi = handle.opi;
    // Info and status are read-only and skip the method check, so a GET or a POST reaches them
    // alike.
    if (path == "/opi/info") return opi_info(*opi);
    if (path == "/opi/status") return opi_status(*opi, query);
    const bool post = method == "POST";
    if (path == "/opi/instellen")
        return post ? opi_instellen(opi, body) : json_error_reply(405, "alleen POST");
    if (path == "/opi/betaal")
        return post ? opi_betaal(opi, body) : json_error_reply(405, "alleen POST");
    if (path == "/opi/afbreken")
        return post ? opi_afbreken(opi) : json_error_reply(405, "alleen POST");
    if (path == "/opi/invoer")
        return post ? opi_invoer(*opi, body) : json_error_reply(405, "alleen POST");
    return text_reply(404, "404 page not found");
}

}  // namespace brisko
