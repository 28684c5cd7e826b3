// /opi/betaal, /opi/status, /opi/afbreken and /opi/invoer: one card payment at a time.

#include "common/form_decode.h"
#include "opi/device/device_listener.h"
#include "opi/exchange/payment_exchange.h"
#include "opi/routes/amount.h"
#include "opi/routes/opi_requests.h"
#include "opi/routes/opi_route_handlers.h"
#include "opi/routes/payment_registry.h"
#include "opi/routes/terminal_settings.h"

namespace brisko {

std::string status_query_id(std::string_view query) {
    while (true) {
        const auto amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        const auto equals = piece.find('=');
        const std::string_view name = piece.substr(0, equals);
        if (name == "id") {
            return equals == std::string_view::npos ? std::string()
                                                    : form_decode(piece.substr(equals + 1));
        }
        if (amp == std::string_view::npos) return {};
        query.remove_prefix(amp + 1);
    }
}

Reply opi_betaal(const std::shared_ptr<OpiShared>& opi, std::string_view body) {
    auto request = read_betaal_aanvraag(body);
    if (!request) return json_error_reply(400, kBadRequest);
    Instelling& settings = request->instelling;
    if (const auto error = validate_settings(settings, *opi)) return json_error_reply(400, *error);
    const auto amount = normalize_amount(request->bedrag);
    if (!amount) return json_error_reply(400, amount.error());
    if (const auto error = ensure_device_listener(
            opi, static_cast<std::uint16_t>(settings.toestelPoort), settings.terminalIp)) {
        return json_error_reply(500, *error);
    }
    const std::string address =
        terminal_addr_text(settings.terminalIp, static_cast<std::uint16_t>(settings.poort));
    std::optional<Betaling> payment;
    {
        const std::lock_guard lock(opi->mutex);
        payment = begin_payment(opi->state, *amount, request->referentie, address);
    }
    if (!payment) {
        return json_error_reply(409,
                                "Er loopt al een pinbetaling. Rond die eerst af of breek hem af.");
    }
    opi->log_callback("[OPI] Betaling " + payment->id + " gestart: EUR " + payment->bedrag +
                      " (ref " + payment->referentie + ") naar " + address);
    spawn_payment_thread(payment->id, address, payment->bedrag, opi);
    return json_reply(200, status_json(*payment));
}

Reply opi_status(OpiShared& opi, std::string_view query) {
    const std::string id = status_query_id(query);
    const std::lock_guard lock(opi.mutex);
    const Betaling* payment = find_payment(opi.state, id);
    if (payment == nullptr) return json_error_reply(404, "onbekende betaling");
    return json_reply(200, status_json(*payment));
}

Reply opi_afbreken(const std::shared_ptr<OpiShared>& opi) {
    std::string id;
    std::string address;
    {
        const std::lock_guard lock(opi->mutex);
        if (!payment_busy(opi->state)) return json_error_reply(409, "Er loopt geen pinbetaling.");
        Betaling& current = *opi->state.current;
        current.afbrekenGevraagd = true;
        id = current.id;
        address = current.terminal_addr;
    }
    spawn_abort_thread(std::move(id), std::move(address), opi);
    return json_reply(200, {{"ok", true}});
}

Reply opi_invoer(OpiShared& opi, std::string_view body) {
    const auto answer = read_b(body);
    if (!answer) return json_error_reply(400, kBadRequest);
    std::optional<AnswerSender> sender;
    {
        const std::lock_guard lock(opi.mutex);
        const auto& current = opi.state.current;
        if (current && current->invoer && current->invoer->answer) sender = current->invoer->answer;
    }
    if (!sender) return json_error_reply(409, "Er staat geen vraag van de terminal open.");
    if (!sender->try_send(answer->akkoord)) {
        return json_error_reply(409, "De vraag is al beantwoord of verlopen.");
    }
    return json_reply(200, {{"ok", true}});
}

}  // namespace brisko
