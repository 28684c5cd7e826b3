/*
 * Serves the two scale paths: the list of COM ports, and a weighing that checks the query, reads
 * the scale under one process-wide lock and turns the bytes into a reply. A refused query becomes
 * 400; a failure before any answer becomes a 503 with an error text and a status.
 */
#include "scale/scale_routes.h"

#include <mutex>
#include <string>
#include <variant>

#include "common/log_text.h"
#include "scale/com_port_list.h"
#include "scale/scale_query.h"
#include "scale/scale_reply.h"
#include "scale/weight_reading.h"

namespace brisko {

namespace {

constexpr std::string_view kNoAnswer = "weegschaal geeft geen antwoord";

// One reading at a time: two readings on one port would take each other's answers. It guards
// no data.
std::mutex SCALE_LOCK;

Reply unavailable(std::string_view error, std::string_view status) {
    return json_reply(503, nlohmann::json{{"error", error}, {"status", status}});
}

Reply weigh(const LogCallback& log, std::string_view query) {
    // The query is checked before the lock, so a bad request is refused without waiting for
    // another reading.
    const auto checked = check_scale_query(query);
    if (const auto* refusal = std::get_if<QueryRefusal>(&checked)) {
        return text_reply(400, refusal->text);
    }
    const auto& settings = std::get<ScaleSettings>(checked);

    const std::lock_guard lock(SCALE_LOCK);
    const auto reading = read_weight(settings);
    if (const auto* failure = std::get_if<ReadingFailure>(&reading)) {
        log("Weegschaal " + log_value(settings.port) + ": " + log_value(failure->text));
        return unavailable(failure->text, "no_connection");
    }
    const auto& bytes = std::get<std::string>(reading);
    // parse_scale_reply needs at least one byte, so silence is answered here.
    if (bytes.empty()) return unavailable(kNoAnswer, "no_answer");
    return json_text_reply(200, write_scale_reply(parse_scale_reply(bytes)));
}

}  // namespace

Reply handle_scale(const LogCallback& log, std::string_view path, std::string_view query) {
    if (path == "/scale/ports") return json_reply(200, nlohmann::json{{"ports", list_com_ports()}});
    if (path == "/scale/weight") return weigh(log, query);
    return text_reply(404, "404 page not found");
}

}  // namespace brisko
