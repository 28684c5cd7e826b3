/*
 * Runs one card payment or abort against the terminal over a framed TCP exchange and turns the
 * reply into the payment's status and explanation. run_payment builds a CardPayment request,
 * exchange_with_terminal connects, writes one frame and reads one reply within a limit, and
 * apply_payment_outcome then sorts the result into a failed exchange, an unreadable reply, a reply
 * to another request, or a real outcome. The result is written into the shared state only under
 * its mutex, and only while the payment is still the current one. send_abort does the same for an
 * AbortRequest and lowers the count of running aborts through end_abort.
 */
#include "opi/exchange/payment_exchange.h"

#include <ctime>

#include "common/file_io.h"
#include "common/log_text.h"
#include "common/utf8.h"
#include "opi/framing/frame.h"
#include "opi/network/terminal_network.h"
#include "opi/routes/amount.h"
#include "opi/routes/payment_bounds.h"
#include "opi/routes/payment_registry.h"

namespace brisko {

namespace {

constexpr std::string_view kUnreachable =
    "Pinterminal niet bereikbaar. Controleer of de terminal aan staat en verbonden is met het "
    "netwerk.";
constexpr std::string_view kUnexpectedReply =
    "Onverwacht antwoord van de pinterminal. Controleer op de terminal of de betaling gelukt is.";
constexpr std::string_view kCheckTerminal = "Controleer op de terminal of de betaling gelukt is.";
constexpr std::string_view kBusy =
    "De betaling kon niet starten: de pinterminal is bezet of niet beschikbaar. Wacht tot de "
    "terminal vrij is en probeer het opnieuw, of kies een andere betaalwijze.";

// How much of a request id or type from the terminal the explanation of a mismatch quotes.
constexpr std::size_t kQuotedValueChars = 40;

// The explanation of an outcome is our own text of up to ~150 characters with the terminal's
// text in it: room for both in the log.
constexpr std::size_t kFoutLogChars = 2 * kLogValueChars;

// Only the id is escaped; type and timestamp come from this file's constants and pos_timestamp.
// The element is left open so that each caller appends its body and the closing tag.
std::string request_text(std::string_view type, std::string_view id, std::string_view timestamp) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<CardServiceRequest RequestType=\"" +
           std::string(type) +
           "\" ApplicationSender=\"BriskoPOS\" WorkstationID=\"BriskoPOS\" RequestID=\"" +
           xml_escape(id) +
           "\">\n"
           "  <POSdata LanguageCode=\"nl\">\n"
           "    <POSTimeStamp>" +
           std::string(timestamp) +
           "</POSTimeStamp>\n"
           "  </POSdata>\n";
}

// Card details of a CardServiceResponse; fields whose element is absent keep their values.
void take_card_fields(Betaling& payment, const XmlElement& root) {
    // OverallResult is always overwritten, empty when absent; the other fields keep their earlier
    // values when their element is missing.
    payment.resultaat = bounded_terminal_text(xml_attr(root, "OverallResult"));
    if (const XmlElement* terminal = find_descendant(root, "Terminal")) {
        payment.terminalId = bounded_terminal_text(xml_attr(*terminal, "TerminalID"));
    }
    if (const XmlElement* card = find_descendant(root, "CardValue")) {
        payment.kaartmerk = bounded_terminal_text(xml_attr(*card, "CardCircuit"));
        if (const XmlElement* pan = find_descendant(*card, "CardPAN")) {
            payment.kaartnummer =
                bounded_terminal_text(std::string(trim_unicode_whitespace(pan->text)));
        }
    }
    if (const XmlElement* authorisation = find_descendant(root, "Authorisation")) {
        const std::string approval = xml_attr(*authorisation, "ApprovalCode");
        // When ApprovalCode is empty, AcquirerBatch is stored as the authorisation instead.
        payment.autorisatie = bounded_terminal_text(
            approval.empty() ? xml_attr(*authorisation, "AcquirerBatch") : approval);
        // CardCircuit on Authorisation is used only when CardValue gave no card brand.
        if (payment.kaartmerk.empty()) {
            payment.kaartmerk = bounded_terminal_text(xml_attr(*authorisation, "CardCircuit"));
        }
    }
}

// The approved amount, when the reply carries one that reads and differs from the payment's.
std::optional<std::string> differing_amount(const Betaling& payment, const XmlElement& root) {
    const XmlElement* total = find_descendant(root, "TotalAmount");
    if (total == nullptr) return std::nullopt;
    // An amount that does not read is treated like an absent one, so only a readable, different
    // amount is reported.
    const auto approved = normalize_amount(trim_unicode_whitespace(total->text));
    if (!approved || *approved == payment.bedrag) return std::nullopt;
    return *approved;
}

// What makes a reply the answer to another request than this payment's, e.g. RequestID "7" in
// plaats van "8"; nothing when the id and the request type it carries are the payment's. A
// terminal may leave either out: its OverallResult is then the payment's outcome.
std::optional<std::string> reply_mismatch(const Betaling& payment, const XmlElement& root) {
    std::string mismatch;
    const auto compare = [&](std::string_view name, std::string_view expected) {
        const std::string* got = find_attribute(root, name);
        // A terminal that leaves an attribute out is not a mismatch; only a value that is present
        // and differs counts. RequestID "7" for payment "8" plus RequestType "AbortRequest" gives
        // both parts joined by a comma.
        if (got == nullptr || *got == expected) return;
        if (!mismatch.empty()) mismatch += ", ";
        mismatch += std::string(name) + " \"" + log_value(*got, kQuotedValueChars) +
                    "\" in plaats van \"" + std::string(expected) + "\"";
    };
    compare("RequestID", payment.id);
    compare("RequestType", "CardPayment");
    if (mismatch.empty()) return std::nullopt;
    return mismatch;
}

void apply_response(Betaling& payment, const XmlElement& root) {
    take_card_fields(payment, root);
    const std::string& result = payment.resultaat;
    // Success with an approved amount other than the requested one is not treated as success: it
    // becomes onbekend, so the cashier checks the terminal.
    if (result == "Success") {
        if (const auto approved = differing_amount(payment, root)) {
            payment.status = "onbekend";
            payment.fout = "Goedgekeurd bedrag (" + *approved +
                           ") wijkt af van het gevraagde bedrag (" + payment.bedrag + ").";
        } else {
            payment.status = "geslaagd";
        }
        return;
    }
    if (result == "Aborted") {
        payment.status = "afgebroken";
        payment.fout = "Betaling afgebroken.";
        return;
    }
    // Every result other than Success and Aborted, an empty one included, counts as mislukt.
    payment.status = "mislukt";
    if (result == "Busy" || result == "DeviceUnavailable") {
        payment.fout = kBusy;
    } else if (result == "TimedOut") {
        payment.fout = "Betaling verlopen: geen kaart aangeboden.";
    } else {
        payment.fout = "Betaling geweigerd of mislukt (" + result + ").";
    }
    // The terminal's last display text often says why.
    if (!payment.bericht.empty()) payment.fout += " Terminal: " + payment.bericht;
}

}  // namespace

ExchangeResult exchange_with_terminal(OpiShared& opi, std::string_view address,
                                      std::string_view request,
                                      std::chrono::milliseconds reply_limit) {
    const auto socket_address = parse_socket_address(address);
    // sent is false up to and including the write: the terminal never got the request, so the
    // payment can be called failed.
    if (!socket_address) return ExchangeFailure{"ongeldig adres " + std::string(address), false};
    auto connection = connect_with_timeout(*socket_address, opi.timings.connect);
    if (!connection) {
        return ExchangeFailure{"dial tcp " + std::string(address) + ": " + connection.error(),
                               false};
    }
    // The send timeout bounds write_frame; the reply has its own deadline below.
    set_socket_timeout(connection->get(), SO_SNDTIMEO, opi.timings.send);
    if (auto error = write_frame(opi, connection->get(), request)) {
        return ExchangeFailure{std::move(*error), false};
    }
    FrameReader reader(std::move(*connection));
    // The reply limit counts from after the request went out and covers the whole frame read.
    reader.set_deadline(std::chrono::steady_clock::now() + reply_limit);
    auto reply = read_frame(opi, reader);
    // A read failure is marked sent because the request frame already went out, and the terminal
    // may have acted on it.
    if (!reply) return ExchangeFailure{reply.error(), true};
    return std::move(*reply);
}

std::string pos_timestamp() {
    const std::time_t now = std::time(nullptr);
    const std::tm local = local_time(now);
    char text[32];
    // Local time to the second with no zone; the 19 characters fit the 32-byte buffer.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

std::string card_payment_request(std::string_view id, std::string_view amount,
                                 std::string_view timestamp) {
    return request_text("CardPayment", id, timestamp) + "  <TotalAmount Currency=\"EUR\">" +
           xml_escape(amount) + "</TotalAmount>\n</CardServiceRequest>";
}

std::string abort_request(std::string_view id, std::string_view timestamp) {
    return request_text("AbortRequest", id, timestamp) + "</CardServiceRequest>";
}

void apply_payment_outcome(Betaling& payment, const PaymentReply& reply) {
    if (const auto* failure = std::get_if<ExchangeFailure>(&reply)) {
        // Once the request was sent, silence leaves the outcome open (onbekend); before that the
        // payment cannot have started (mislukt).
        if (failure->sent) {
            payment.status = "onbekend";
            payment.fout = "Geen antwoord van de pinterminal (" + failure->text +
                           "). Controleer op de terminal of de betaling gelukt is.";
        } else {
            payment.status = "mislukt";
            payment.fout = kUnreachable;
        }
        return;
    }
    const auto& parsed = std::get<Expected<XmlElement>>(reply);
    // A reply that does not parse or has another root element is onbekend rather than mislukt,
    // because the terminal may still have approved.
    if (!parsed || parsed->name != "CardServiceResponse") {
        payment.status = "onbekend";
        payment.fout = kUnexpectedReply;
        return;
    }
    // The terminal approved or refused something else (an earlier payment, an abort, a reply
    // that was waiting before our request): this payment's outcome is open.
    if (const auto mismatch = reply_mismatch(payment, *parsed)) {
        payment.status = "onbekend";
        payment.fout = "Het antwoord van de pinterminal hoort niet bij deze betaling (" +
                       *mismatch + "). " + std::string(kCheckTerminal);
        return;
    }
    apply_response(payment, *parsed);
}

void run_payment(std::string id, std::string terminal_addr, std::string bedrag,
                 std::shared_ptr<OpiShared> opi) {
    const std::string request = card_payment_request(id, bedrag, pos_timestamp());
    ExchangeResult exchanged =
        exchange_with_terminal(*opi, terminal_addr, request, opi->timings.payment_reply);
    // A parse failure is kept as an Expected error, so apply_payment_outcome can tell it from a
    // failed exchange.
    const PaymentReply reply = std::holds_alternative<ExchangeFailure>(exchanged)
                                   ? PaymentReply(std::get<ExchangeFailure>(std::move(exchanged)))
                                   : PaymentReply(parse_xml(std::get<std::string>(exchanged)));

    std::string line;
    {
        const std::lock_guard lock(opi->mutex);
        auto& current = opi->state.current;
        // A late outcome must not land in a later payment.
        if (!current || current->id != id) return;
        apply_payment_outcome(*current, reply);
        // The end time is set only when the outcome was applied; a late result returns above
        // without touching the state.
        current->beeindigd = now_rfc3339();
        line = "[OPI] Betaling " + id + " afgerond: " + current->status + " " +
               log_value(current->resultaat) + " " + log_value(current->fout, kFoutLogChars);
    }
    // The line is built under the lock and logged after it is released, so the callback never runs
    // while the mutex is held.
    opi->log_callback(line);
}

void send_abort(std::string id, std::string terminal_addr, std::shared_ptr<OpiShared> opi) {
    const std::string request = abort_request(id, pos_timestamp());
    const ExchangeResult exchanged =
        exchange_with_terminal(*opi, terminal_addr, request, opi->timings.abort_reply);
    // end_abort runs before the reply is looked at and on every path, failure included, so
    // abort_exchanges drops once for each send_abort.
    end_abort(*opi, id);
    if (const auto* failure = std::get_if<ExchangeFailure>(&exchanged)) {
        opi->log_callback("[OPI] Afbreekverzoek kon niet verstuurd worden: " +
                          log_value(failure->text));
        return;
    }
    const auto parsed = parse_xml(std::get<std::string>(exchanged));
    // A reply that does not parse is not logged.
    if (parsed) {
        opi->log_callback("[OPI] Antwoord op afbreekverzoek: " +
                          log_value(xml_attr(*parsed, "OverallResult")));
    }
}

void end_abort(OpiShared& opi, const std::string& id) {
    const std::lock_guard lock(opi.mutex);
    opi.state.abort_exchanges -= 1;
    // The abort may outlive its payment: if another payment is current, the flag is cleared on the
    // history entry with this id; if neither holds it, only the count drops.
    if (opi.state.current && opi.state.current->id == id) {
        opi.state.current->abort_running = false;
        return;
    }
    if (const auto earlier = opi.state.history.find(id); earlier != opi.state.history.end()) {
        earlier->second.abort_running = false;
    }
}

bool spawn_payment_thread(std::string id, std::string terminal_addr, std::string bedrag,
                          std::shared_ptr<OpiShared> opi) {
    // The starter is copied out first, so the call never reads through opi after it has been moved
    // into the lambda.
    const ThreadStarter start = opi->start_thread;
    // False when no thread could start; the payment then never runs and the caller must handle it.
    return start([id = std::move(id), terminal_addr = std::move(terminal_addr),
                  bedrag = std::move(bedrag), opi = std::move(opi)]() mutable {
        run_payment(std::move(id), std::move(terminal_addr), std::move(bedrag), std::move(opi));
    });
}

bool spawn_abort_thread(std::string id, std::string terminal_addr, std::shared_ptr<OpiShared> opi) {
    // As above: the starter is copied before opi is moved into the lambda.
    const ThreadStarter start = opi->start_thread;
    return start([id = std::move(id), terminal_addr = std::move(terminal_addr),
                  opi = std::move(opi)]() mutable {
        send_abort(std::move(id), std::move(terminal_addr), std::move(opi));
    });
}

}  // namespace brisko
