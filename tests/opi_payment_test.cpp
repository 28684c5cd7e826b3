/*
 * Runs whole card payments through the OPI service's HTTP routes against a scripted TerminalPeer,
 * then checks the status record, the log and what crossed the wire. Each test starts an OpiService
 * and posts /opi/betaal with a body naming the peer's port and a device port. It then waits on the
 * status until a condition holds or the payment has finished. The peer's script runs when the
 * till's request arrives on its connection. Before it replies, the script may dial the device port
 * to send display, printer and question requests. Tests that simulate a terminal going away change
 * the service's shared state under its mutex.
 */
#include <gtest/gtest.h>

#include <thread>

#include "opi/exchange/payment_exchange.h"
#include "support/opi_service.h"
#include "support/terminal_peer.h"

namespace brisko::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// Builds the /opi/betaal body: the terminal is on loopback at the peer's own port, toestelPoort is
// the device port the service is given, and the amount is a string with a decimal comma, which the
// first test shows coming back as "12.50".
json payment_body(const TerminalPeer& terminal, std::uint16_t device_port,
                  std::string bedrag = "12,5") {
    return {{"terminalIp", "127.0.0.1"},
            {"poort", terminal.port()},
            {"toestelPoort", device_port},
            {"bedrag", bedrag},
            {"referentie", "R1"}};
}

// Wraps one inner element in a DeviceRequest after an XML declaration; callers pass a fresh
// RequestID for each request sent on the same device connection.
std::string device_request(std::string_view inner, std::string_view id = "1") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceRequest RequestType=\"Output\" "
           "ApplicationSender=\"TERM\" WorkstationID=\"BriskoPOS\" RequestID=\"" +
           std::string(id) + "\">" + std::string(inner) + "</DeviceRequest>";
}

// A payment in which the terminal shows texts, prints a receipt and asks a question, then
// approves: every part reaches the status record, and the question's answer reaches the terminal.
TEST(OpiPayment, WholePaymentWithDisplayReceiptAndQuestion) {
    OpiService service;
    const std::uint16_t device_port = free_port();
    // Written by the peer's thread and read only after the payment has finished, by which time the
    // script has already stored the answer.
    std::string question_answer;
    // The script opens its own connection to the device port, and each read_message blocks until
    // the service answers, so the display, the receipt and the question are handled strictly in
    // order before the till gets its card response.
    TerminalPeer terminal([&](PeerConnection& till, const std::string& request) {
        PeerConnection device = connect_to(device_port);
        device.send_message(device_request(
            "<Output OutDeviceTarget=\"CashierDisplay\"><TextLine>Kaart insteken </TextLine>"
            "<TextLine></TextLine></Output>"));
        // The display's answer is read only to keep the exchange in step; it is not inspected.
        device.read_message();
        device.send_message(
            device_request("<Output OutDeviceTarget=\"Printer\"><TextLine>BETAALBEWIJS</TextLine>"
                           "<TextLine>  EUR 12,50</TextLine><TextLine></TextLine></Output>",
                           "2"));
        device.read_message();
        device.send_message(
            device_request("<Input InDeviceTarget=\"CashierKeyboard\"><Command> GetConfirmation "
                           "</Command></Input>",
                           "3"));
        // Blocks until the page posts /opi/invoer below; value_or turns a closed connection into
        // an empty string, which then fails the later find.
        question_answer = device.read_message().value_or("");
        // Replies on the till's connection with the terminal id, approved amount, approval code
        // and card details that the finished status record is checked against.
        till.send_message(card_response(
            request, "Success",
            "<Terminal TerminalID=\"TID-7\"/><Tender><TotalAmount "
            "Currency=\"EUR\">12.50</TotalAmount>"
            "<Authorisation ApprovalCode=\"A123\"/></Tender>"
            "<CardValue CardCircuit=\"MAESTRO\"><CardPAN>6703********1234</CardPAN></CardValue>"));
    });

    const auto started = service.post_json("/opi/betaal", payment_body(terminal, device_port));
    ASSERT_EQ(started.status, 200) << started.body;
    const json first = body_json(started);
    const std::string id = first["id"];
    EXPECT_EQ(first["status"], "bezig");
    // "12,5" comes back as "12.50": the comma becomes a point and two decimals are kept.
    EXPECT_EQ(first["bedrag"], "12.50");

    const json asking =
        service.wait_for_status(id, [](const json& r) { return r.contains("invoer"); });
    ASSERT_TRUE(asking.contains("invoer")) << asking.dump();
    // The question's prompt is the last display text, and surrounding spaces are trimmed from both
    // it and the command; the empty TextLine adds nothing to bericht.
    EXPECT_EQ(asking["invoer"],
              (json{{"commando", "GetConfirmation"}, {"vraag", "Kaart insteken"}}));
    EXPECT_EQ(asking["bericht"], "Kaart insteken");
    EXPECT_EQ(asking["berichtNr"], 1);
    // Receipt lines are kept as sent, including leading spaces and the trailing empty line, unlike
    // the display text.
    EXPECT_EQ(
        asking["bonnen"],
        (json::array({{{"doel", "Printer"}, {"regels", {"BETAALBEWIJS", "  EUR 12,50", ""}}}})));

    // The answer is what unblocks the script's read of the question's reply.
    const auto answered = service.post("/opi/invoer", R"({"akkoord":true})");
    EXPECT_EQ(answered.status, 200);
    EXPECT_EQ(answered.body, "{\"ok\":true}\n");

    const json done = service.wait_until_finished(id);
    EXPECT_EQ(done["status"], "geslaagd") << done.dump();
    EXPECT_EQ(done["resultaat"], "Success");
    EXPECT_EQ(done["terminalId"], "TID-7");
    EXPECT_EQ(done["kaartmerk"], "MAESTRO");
    EXPECT_EQ(done["kaartnummer"], "6703********1234");
    EXPECT_EQ(done["autorisatie"], "A123");
    // The open question is removed from the record once the payment ends.
    EXPECT_FALSE(done.contains("invoer"));
    EXPECT_NE(done["beeindigd"], "0001-01-01T00:00:00Z");
    // The answer reaches the terminal as InResult Success with a true InBoolean, in exactly this
    // layout.
    EXPECT_NE(
        question_answer.find("InResult=\"Success\">\n    <InputValue><InBoolean>true</InBoolean>"),
        std::string::npos)
        << question_answer;

    // Only the payment request arrives on the till's connection; all device traffic used the
    // separate connection.
    const auto requests = terminal.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Only the leading part of the expected request is compared; the amount is checked on its own
    // below.
    EXPECT_TRUE(requests[0].starts_with(card_payment_request(id, "12.50", "").substr(0, 180)));
    EXPECT_NE(requests[0].find("<TotalAmount Currency=\"EUR\">12.50</TotalAmount>"),
              std::string::npos);
    // The start line is checked at once, while the finish line is awaited with wait_for.
    EXPECT_TRUE(service.log().contains("[OPI] Betaling " + id +
                                       " gestart: EUR 12.50 (ref R1) naar " + terminal.address()));
    EXPECT_TRUE(service.log().wait_for("[OPI] Betaling " + id + " afgerond: geslaagd Success "));
}

// Each way a payment can end, from the terminal's side of the wire.
TEST(OpiPayment, OutcomesOverTheWire) {
    // One ending: the terminal's script, the expected status, and the expected fout, which is ""
    // where no error text is expected.
    struct Case {
        std::string name;
        std::function<void(PeerConnection&, const std::string& request)> terminal;
        std::string status;
        std::string fout;
    };
    const Case cases[] = {
        {"approved",
         [](PeerConnection& c, const std::string& r) {
             c.send_message(card_response(r, "Success"));
         },
         "geslaagd", ""},
        // The outcome is all the payment relies on: a terminal need not echo the request's id.
        {"approved without id",
         [](PeerConnection& c, const std::string&) {
             c.send_message(
                 "<CardServiceResponse RequestType=\"CardPayment\" OverallResult=\"Success\"/>");
         },
         "geslaagd", ""},
        {"refused without id or type",
         [](PeerConnection& c, const std::string&) {
             // Even with neither RequestID nor RequestType, a Failure result still ends the
             // payment as mislukt.
             c.send_message("<CardServiceResponse OverallResult=\"Failure\"/>");
         },
         "mislukt", "Betaling geweigerd of mislukt (Failure)."},
        {"other amount",
         [](PeerConnection& c, const std::string& r) {
             // An approval for a different amount ends as onbekend, not geslaagd, and names both
             // amounts.
             c.send_message(card_response(r, "Success", "<TotalAmount>12.40</TotalAmount>"));
         },
         "onbekend", "Goedgekeurd bedrag (12.40) wijkt af van het gevraagde bedrag (12.50)."},
        {"aborted",
         [](PeerConnection& c, const std::string& r) {
             c.send_message(card_response(r, "Aborted"));
         },
         "afgebroken", "Betaling afgebroken."},
        {"timed out",
         [](PeerConnection& c, const std::string& r) {
             c.send_message(card_response(r, "TimedOut"));
         },
         "mislukt", "Betaling verlopen: geen kaart aangeboden."},
        {"refused",
         [](PeerConnection& c, const std::string& r) {
             c.send_message(card_response(r, "Failure"));
         },
         "mislukt", "Betaling geweigerd of mislukt (Failure)."},
        {"bare xml",
         [](PeerConnection& c, const std::string& r) { c.send_raw(card_response(r, "Aborted")); },
         "afgebroken", "Betaling afgebroken."},
        {"garbage",
         [](PeerConnection& c, const std::string&) { c.send_message("dit is geen xml"); },
         "onbekend",
         "Onverwacht antwoord van de pinterminal. Controleer op de terminal of de betaling gelukt "
         "is."},
        {"closes", [](PeerConnection& c, const std::string&) { c.close(); }, "onbekend",
         "Geen antwoord van de pinterminal (EOF). Controleer op de terminal of de betaling gelukt "
         "is."},
        {"closes mid-message",
         [](PeerConnection& c, const std::string&) {
             // A length header promises more bytes than the five that follow, after which the
             // script returns, so the service hits end of stream inside a frame.
             c.send_raw(std::string("\0\0\0\x40<Card", 9));
         },
         "onbekend",
         "Geen antwoord van de pinterminal (unexpected EOF). Controleer op de terminal of de "
         "betaling "
         "gelukt is."},
        {"stalls", [](PeerConnection&, const std::string&) { std::this_thread::sleep_for(4s); },
         "onbekend",
         "Geen antwoord van de pinterminal (i/o timeout). Controleer op de terminal of de betaling "
         "gelukt is."},
    };
    // One service runs all cases in turn; each payment must finish before the next starts. The
    // stalling case outlasts the service's read limit, which shows as i/o timeout.
    OpiService service;
    const std::uint16_t device_port = free_port();
    for (const auto& c : cases) {
        // A fresh peer on a new port for each case, destroyed at the end of its iteration.
        TerminalPeer terminal(
            [&](PeerConnection& till, const std::string& request) { c.terminal(till, request); });
        const auto started = service.post_json("/opi/betaal", payment_body(terminal, device_port));
        ASSERT_EQ(started.status, 200) << c.name << started.body;
        const json done = service.wait_until_finished(body_json(started)["id"]);
        EXPECT_EQ(done["status"], c.status) << c.name;
        // value() maps a missing fout to "", so approved cases must carry no error text.
        EXPECT_EQ(done.value("fout", ""), c.fout) << c.name;
    }
}

// A reply that answers another request, also one that waited on the connection before the
// request was read, leaves the payment open: the terminal approved something else.
TEST(OpiPayment, ReplyToAnotherRequestIsNotThePaymentsOutcome) {
    const auto success = [](std::string_view type, std::string_view id) {
        return "<CardServiceResponse RequestType=\"" + std::string(type) + "\" RequestID=\"" +
               std::string(id) + "\" OverallResult=\"Success\"/>";
    };
    OpiService service;
    const std::uint16_t device_port = free_port();
    // Holds the id of the last finished payment, which each case sends back as a reply that
    // belongs to another payment.
    std::string previous_id;
    {
        // A real payment is completed first, so that a genuine earlier id exists.
        TerminalPeer echoing([](PeerConnection& c, const std::string& request) {
            c.send_message(card_response(request, "Success"));
        });
        const auto started = service.post_json("/opi/betaal", payment_body(echoing, device_port));
        previous_id = body_json(started)["id"];
        ASSERT_EQ(service.wait_until_finished(previous_id)["status"], "geslaagd");
    }
    struct Case {
        std::string name;
        // Greeting is sent as soon as the till connects, before its request is read; empty for all
        // but the last case.
        TerminalPeer::Greeting greeting;
        TerminalPeer::Script script;
        // Builds the mismatch part of the expected fout from the new payment's id.
        std::function<std::string(const std::string& id)> mismatch;
    };
    const Case cases[] = {
        {"earlier payment's id",
         {},
         [&](PeerConnection& c, const std::string&) {
             c.send_message(success("CardPayment", previous_id));
         },
         [&](const std::string& id) {
             return "RequestID \"" + previous_id + "\" in plaats van \"" + id + "\"";
         }},
        {"empty id",
         {},
         [&](PeerConnection& c, const std::string&) {
             c.send_message(
                 "<CardServiceResponse RequestType=\"CardPayment\" RequestID=\"\" "
                 "OverallResult=\"Success\"/>");
         },
         [](const std::string& id) { return "RequestID \"\" in plaats van \"" + id + "\""; }},
        {"abort's reply",
         {},
         [&](PeerConnection& c, const std::string& request) {
             // Echoes the payment's own RequestID but as an AbortRequest reply, so only the type
             // fails to match.
             c.send_message(success("AbortRequest", attribute_in(request, "RequestID")));
         },
         [](const std::string&) {
             return std::string("RequestType \"AbortRequest\" in plaats van \"CardPayment\"");
         }},
        {"stale reply waiting before the request",
         [&](PeerConnection& c) { c.send_message(success("CardPayment", previous_id)); },
         [](PeerConnection& c, const std::string& request) {
             // The proper reply follows the stale greeting, yet the payment ends onbekend: the
             // first reply read is the one judged.
             c.send_message(card_response(request, "Success"));
         },
         [&](const std::string& id) {
             return "RequestID \"" + previous_id + "\" in plaats van \"" + id + "\"";
         }},
    };
    for (const auto& c : cases) {
        TerminalPeer terminal(c.script, c.greeting);
        const auto started = service.post_json("/opi/betaal", payment_body(terminal, device_port));
        ASSERT_EQ(started.status, 200) << c.name << started.body;
        const std::string id = body_json(started)["id"];
        const json done = service.wait_until_finished(id);
        // Every mismatch yields the same wrapper text around the specific reason.
        const std::string fout = "Het antwoord van de pinterminal hoort niet bij deze betaling (" +
                                 c.mismatch(id) +
                                 "). Controleer op de terminal of de betaling gelukt is.";
        EXPECT_EQ(done["status"], "onbekend") << c.name;
        EXPECT_EQ(done.value("fout", ""), fout) << c.name;
        // The log follows the pattern status, result, error; the result is empty here, which
        // leaves two spaces.
        EXPECT_TRUE(service.log().wait_for("[OPI] Betaling " + id + " afgerond: onbekend  " + fout))
            << c.name;
        // The next case uses this payment's id as its foreign id.
        previous_id = id;
    }
}

// The payment is still accepted with 200, and the refused connection only shows in the finished
// record as mislukt.
TEST(OpiPayment, UnreachableTerminalFailsAtOnce) {
    OpiService service;
    const std::uint16_t closed_port = free_port();
    const auto started = service.post_json("/opi/betaal", json{{"terminalIp", "127.0.0.1"},
                                                               {"poort", closed_port},
                                                               {"toestelPoort", free_port()},
                                                               {"bedrag", "5"}});
    ASSERT_EQ(started.status, 200);
    const json done = service.wait_until_finished(body_json(started)["id"]);
    EXPECT_EQ(done["status"], "mislukt");
    EXPECT_EQ(
        done["fout"],
        "Pinterminal niet bereikbaar. Controleer of de terminal aan staat en verbonden is met het "
        "netwerk.");
}

// The page asks to abort: the terminal gets an AbortRequest for the running payment on a second
// connection and ends the payment as aborted; meanwhile the payment stays "bezig".
TEST(OpiPayment, AbortWhileRunning) {
    OpiService service;
    const std::uint16_t device_port = free_port();
    std::mutex mutex;
    std::condition_variable aborted;
    bool abort_seen = false;
    // One peer serves both connections; the script tells the abort apart from the payment by its
    // RequestType.
    TerminalPeer terminal([&](PeerConnection& connection, const std::string& request) {
        if (request.find("RequestType=\"AbortRequest\"") != std::string::npos) {
            connection.send_message(
                "<CardServiceResponse RequestType=\"AbortRequest\" OverallResult=\"Success\"/>");
            {
                const std::lock_guard lock(mutex);
                abort_seen = true;
            }
            aborted.notify_all();
            return;
        }
        // The payment connection holds its reply for up to 10 s until the abort has been seen, so
        // the payment stays bezig in the meantime.
        std::unique_lock lock(mutex);
        aborted.wait_for(lock, 10s, [&] { return abort_seen; });
        connection.send_message(card_response(request, "Aborted"));
    });

    const std::string id =
        body_json(service.post_json("/opi/betaal", payment_body(terminal, device_port)))["id"];
    // A second payment while one is running is refused with an error body.
    EXPECT_EQ(service.post_json("/opi/betaal", payment_body(terminal, device_port)).body,
              "{\"error\":\"Er loopt al een pinbetaling. Rond die eerst af of breek hem af.\"}\n");

    const auto abort = service.post("/opi/afbreken", "");
    EXPECT_EQ(abort.status, 200);
    EXPECT_EQ(abort.body, "{\"ok\":true}\n");
    const json done = service.wait_until_finished(id);
    EXPECT_EQ(done["status"], "afgebroken");
    // The record notes that an abort was requested, next to its final status.
    EXPECT_EQ(done["afbrekenGevraagd"], true);
    EXPECT_TRUE(service.log().wait_for("[OPI] Antwoord op afbreekverzoek: Success"));

    bool abort_named_the_payment = false;
    // The last AbortRequest sent to the terminal must carry the running payment's RequestID.
    for (const auto& request : terminal.requests()) {
        if (request.find("RequestType=\"AbortRequest\"") != std::string::npos) {
            abort_named_the_payment = request.find("RequestID=\"" + id + "\"") != std::string::npos;
        }
    }
    EXPECT_TRUE(abort_named_the_payment);
    // Once the payment has ended, there is nothing left to abort.
    EXPECT_EQ(service.post("/opi/afbreken", "").body,
              "{\"error\":\"Er loopt geen pinbetaling.\"}\n");

    // The next payment starts, and the aborted one is still found in the history.
    TerminalPeer quick([](PeerConnection& c, const std::string& r) {
        c.send_message(card_response(r, "Success"));
    });
    const auto next = service.post_json("/opi/betaal", payment_body(quick, device_port));
    ASSERT_EQ(next.status, 200);
    service.wait_until_finished(body_json(next)["id"]);
    // The id is found among other query parameters, and with a repeated id the first value is
    // used, because "x" would name no payment.
    EXPECT_EQ(body_json(service.get("/opi/status?foo=1&id=" + id + "&id=x"))["status"],
              "afgebroken");
}

TEST(OpiPayment, AbortThatCannotReachTheTerminalIsOnlyLogged) {
    OpiService service;
    const std::uint16_t device_port = free_port();
    std::atomic<int> connections{0};
    std::unique_ptr<TerminalPeer> terminal =
        std::make_unique<TerminalPeer>([&](PeerConnection& c, const std::string& request) {
            ++connections;
            // The delay keeps the payment running while its address is changed and the abort is
            // sent.
            std::this_thread::sleep_for(1500ms);
            c.send_message(card_response(request, "Success"));
        });
    const std::string id =
        body_json(service.post_json("/opi/betaal", payment_body(*terminal, device_port)))["id"];
    // Point the running payment at a port where nobody listens, as if the terminal went away.
    {
        // The same state mutex the service guards its state with, held while the running payment
        // is altered.
        const std::lock_guard lock(service.opi().mutex);
        // The abort dials terminal_addr afresh, so it fails, while the payment's already open
        // connection is unaffected.
        service.opi().state.current->terminal_addr = "127.0.0.1:" + std::to_string(free_port());
    }
    // The route still reports 200; the failure appears only in the log.
    EXPECT_EQ(service.post("/opi/afbreken", "").status, 200);
    EXPECT_TRUE(service.log().wait_for(
        "[OPI] Afbreekverzoek kon niet verstuurd worden: dial tcp 127.0.0.1:"));
    // The payment still finishes with the terminal's approval.
    EXPECT_EQ(service.wait_until_finished(id)["status"], "geslaagd");
}

}  // namespace
}  // namespace brisko::testing
