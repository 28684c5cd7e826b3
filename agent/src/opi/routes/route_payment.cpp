// /opi/betaal, /opi/status, /opi/afbreken and /opi/invoer: one card payment at a time.

#include "common/form_decode.h"
#include "common/log_text.h"
#include "opi/device/device_listener.h"
#include "opi/exchange/payment_exchange.h"
#include "opi/routes/amount.h"
#include "opi/routes/opi_requests.h"
#include "opi/routes/opi_route_handlers.h"
#include "opi/routes/payment_registry.h"
#include "opi/routes/terminal_settings.h"

namespace brisko {

namespace {

// Written into log lines when a thread could not be started.
constexpr std::string_view kNoThread = "geen nieuwe taak mogelijk";
// Sent to the client with a 503 when the payment thread does not start.
constexpr std::string_view kPaymentNotStarted =
    "De betaling kon niet starten: het programma kan nu geen nieuwe taak beginnen. Probeer het "
    "over enkele ogenblikken opnieuw.";
// Sent with a 503 when the abort thread does not start or the abort limit is reached.
constexpr std::string_view kAbortNotStarted =
    "Afbreken kon niet starten: het programma kan nu geen nieuwe taak beginnen. Probeer het over "
    "enkele ogenblikken opnieuw.";

// A payment whose thread never started ends at once as failed, so that it does not stay "bezig"
// and block every next payment.
void fail_unstarted_payment(OpiShared& opi, const std::string& id) {
    {
        const std::lock_guard lock(opi.mutex);
        auto& current = opi.state.current;
        // The record is changed only while it is still the current payment with this id.
        if (current && current->id == id) {
            current->status = "mislukt";
            current->fout = std::string(kPaymentNotStarted);
            current->beeindigd = now_rfc3339();
        }
    }
    // The log line is written after the lock is released.
    opi.log_callback("[OPI] Betaling " + id + " kon niet starten: " + std::string(kNoThread));
}

}  // namespace

// The query is split on '&', and the first piece whose name is exactly "id" wins. Only its value
// is form-decoded. For example, "a=1&id=12&id=13" gives "12", a bare "id" gives an empty id, and a
// query without an id also gives an empty id, which find_payment reads as the current payment.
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
    // validate_settings trims the address, stores the framing in the shared state and fills the
    // default ports, so the steps below see the completed settings.
    if (const auto error = validate_settings(settings, *opi)) return json_error_reply(400, *error);
    const auto amount = normalize_amount(request->bedrag);
    if (!amount) return json_error_reply(400, amount.error());
    // The device listener is set up before the payment is registered. If it fails, the reply is
    // 500 and no payment is left "bezig".
    if (const auto error = ensure_device_listener(
            opi, static_cast<std::uint16_t>(settings.toestelPoort), settings.terminalIp)) {
        return json_error_reply(500, *error);
    }
    const std::string address =
        terminal_addr_text(settings.terminalIp, static_cast<std::uint16_t>(settings.poort));
    std::optional<Betaling> payment;
    {
        const std::lock_guard lock(opi->mutex);
        // Checking for a busy payment and registering the new one happen under a single lock, so
        // two requests cannot both start a payment.
        payment = begin_payment(opi->state, *amount, request->referentie, address);
    }
    if (!payment) {
        return json_error_reply(409,
                                "Er loopt al een pinbetaling. Rond die eerst af of breek hem af.");
    }
    opi->log_callback("[OPI] Betaling " + payment->id + " gestart: EUR " + payment->bedrag +
                      " (ref " + log_value(payment->referentie) + ") naar " + address);
    // If the thread cannot start, the payment just registered is marked failed, so the next
    // payment is not blocked.
    if (!spawn_payment_thread(payment->id, address, payment->bedrag, opi)) {
        fail_unstarted_payment(*opi, payment->id);
        return json_error_reply(503, kPaymentNotStarted);
    }
    // The reply comes from the copy that begin_payment returned, not from the live state, which
    // the payment thread may already be changing.
    return json_reply(200, status_json(*payment));
}

Reply opi_status(OpiShared& opi, std::string_view query) {
    const std::string id = status_query_id(query);
    // The reply is built from a copy, outside the state's lock: a payment's receipts make a
    // large reply, and the device port and the payment thread must not wait while pollers
    // build theirs.
    const std::lock_guard building(opi.status_build);
    std::optional<Betaling> payment;
    {
        const std::lock_guard lock(opi.mutex);
        if (const Betaling* found = find_payment(opi.state, id)) {
            payment = *found;
            // The record shows the question, never answers it: no sending side leaves the lock.
            if (payment->invoer) payment->invoer->answer.reset();
        }
    }
    // There is no record for an unknown id, or for an empty id when there is no current payment.
    if (!payment) return json_error_reply(404, "onbekende betaling");
    return json_reply(200, status_json(*payment));
}

Reply opi_afbreken(const std::shared_ptr<OpiShared>& opi) {
    std::string id;
    std::string address;
    bool room = false;
    {
        const std::lock_guard lock(opi->mutex);
        if (!payment_busy(opi->state)) return json_error_reply(409, "Er loopt geen pinbetaling.");
        Betaling& current = *opi->state.current;
        // The flag is set even when no abort thread follows, so the status shows that an abort was
        // asked for.
        current.afbrekenGevraagd = true;
        // One abort request at a time says all there is to say; a burst of them must not open a
        // connection (and a thread) each.
        if (current.abort_running) return json_reply(200, {{"ok", true}});
        id = current.id;
        address = current.terminal_addr;
        // At most kMaxAbortExchanges abort exchanges run at once. A slot is taken under the lock,
        // together with the payment's abort_running mark.
        room = opi->state.abort_exchanges < kMaxAbortExchanges;
        if (room) {
            current.abort_running = true;
            opi->state.abort_exchanges += 1;
        }
    }
    // A reserved slot whose thread did not start is handed back through end_abort. Without a slot
    // there is nothing to hand back.
    if (!room || !spawn_abort_thread(id, address, opi)) {
        if (room) end_abort(*opi, id);
        opi->log_callback("[OPI] Afbreekverzoek voor betaling " + id +
                          " kon niet starten: " + std::string(kNoThread));
        return json_error_reply(503, kAbortNotStarted);
    }
    return json_reply(200, {{"ok", true}});
}

Reply opi_invoer(OpiShared& opi, std::string_view body) {
    const auto answer = read_b(body);
    if (!answer) return json_error_reply(400, kBadRequest);
    std::optional<AnswerSender> sender;
    {
        const std::lock_guard lock(opi.mutex);
        const auto& current = opi.state.current;
        // The sender is copied under the lock and used outside it, so sending never waits while
        // holding the state.
        if (current && current->invoer && current->invoer->answer) sender = current->invoer->answer;
    }
    if (!sender) return json_error_reply(409, "Er staat geen vraag van de terminal open.");
    // try_send fails when the question was already answered or has expired. Both cases get a 409.
    if (!sender->try_send(answer->akkoord)) {
        return json_error_reply(409, "De vraag is al beantwoord of verlopen.");
    }
    return json_reply(200, {{"ok", true}});
}

}  // namespace brisko
