/*
 * Checks how the OPI HTTP routes handle requests, and how the device-port listener behaves when
 * driven directly. The route tests cover method and path matching, the order in which /opi/betaal
 * checks its fields, and /opi/instellen reporting reachability and moving the listener. The device
 * tests start the listener with ensure_device_listener, which returns a falsy value on success.
 * They then make a payment current with begin_payment under the service's mutex and connect as the
 * terminal. Over that connection they exchange display, print and question messages, reading any
 * open question back from /opi/status.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

#include "opi/device/device_listener.h"
#include "opi/routes/payment_registry.h"
#include "support/opi_service.h"
#include "support/terminal_peer.h"

namespace brisko::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// Every error reply is a JSON object with a single error field, followed by a newline.
std::string error_body(std::string_view text) {
    return json{{"error", text}}.dump() + "\n";
}

// Makes a payment current without a terminal behind it, so device-port tests have one.
std::string make_current_payment(OpiService& service) {
    // begin_payment changes the shared state, so it is called under the same mutex that guards
    // that state elsewhere in these tests; the id of the new current payment is returned.
    const std::lock_guard lock(service.opi().mutex);
    return begin_payment(service.opi().state, "1.00", "", "127.0.0.1:9")->id;
}

TEST(OpiRoutes, DispatchMethodsAndPaths) {
    OpiService service;
    for (const char* path : {"/opi/betaal", "/opi/instellen", "/opi/afbreken", "/opi/invoer"}) {
        // A GET on any POST-only route gives 405 with the same body.
        const auto response = service.get(path);
        EXPECT_EQ(response.status, 405) << path;
        EXPECT_EQ(response.body, error_body("alleen POST")) << path;
    }
    // A lower-case post reaches body checking, and the empty object then fails it with 400.
    const auto lower =
        http_request(service.port(), "post", "/opi/betaal", {{"Origin", kTillOrigin}}, "{}");
    EXPECT_EQ(lower.status, 400);  // a lower-case method counts as POST
    // Paths must match exactly: a trailing slash, a different case, a bare prefix or an extra
    // segment all give 404.
    for (const char* path : {"/opi/betaal/", "/opi/Info", "/opi/", "/opi/status/x"}) {
        const auto response = service.get(path);
        EXPECT_EQ(response.status, 404) << path;
        EXPECT_EQ(response.body, "404 page not found\n") << path;
    }
    // Info also answers a POST, whatever its body.
    const json info = body_json(service.post("/opi/info", "x"));
    EXPECT_EQ(info["versie"], "0.1.1");
    EXPECT_EQ(info["luistert"], false);
    // The listener is off with port 0 until /opi/instellen starts it.
    EXPECT_EQ(info["toestelPoort"], 0);
    // The reported local addresses leave out loopback.
    for (const auto& ip : info["lokaleIPs"])
        EXPECT_FALSE(ip.get<std::string>().starts_with("127."));
    // Without an id and with no current payment, status finds nothing.
    EXPECT_EQ(service.get("/opi/status").body, error_body("onbekende betaling"));
    EXPECT_EQ(service.post("/opi/afbreken", "rommel").body,
              error_body("Er loopt geen pinbetaling."));
    EXPECT_EQ(service.post("/opi/invoer", "{}").body,
              error_body("Er staat geen vraag van de terminal open."));
    // akkoord must be a boolean: 1 fails parsing, whereas a missing akkoord passes parsing and
    // fails only because no question is open.
    EXPECT_EQ(service.post("/opi/invoer", R"({"akkoord":1})").body,
              error_body("ongeldige aanvraag"));
}

TEST(OpiRoutes, PaymentRequestsAreCheckedInOrder) {
    OpiService service;
    // The amount must be a string and the body an object; the IP is checked before the amount, the
    // IP may not carry a port, the framing name is case-sensitive, the port must lie in range, and
    // the amount must be above zero and not as high as 100000,01.
    const std::pair<json, std::string> cases[] = {
        {json{{"terminalIp", "127.0.0.1"}, {"bedrag", 12.5}}, "ongeldige aanvraag"},
        {json::array({"127.0.0.1"}), "ongeldige aanvraag"},
        {json::object(), "ongeldig IP-adres van de pinterminal"},  // before the missing amount
        {json{{"terminalIp", "192.168.1.20:4101"}, {"bedrag", "1"}},
         "ongeldig IP-adres van de pinterminal"},
        {json{{"terminalIp", "10.0.0.1"}, {"framing", "LEN4"}, {"bedrag", "1"}},
         "onbekende framing (len4, len4le, len2 of geen)"},
        {json{{"terminalIp", "10.0.0.1"}, {"poort", 70000}, {"framing", "len2"}, {"bedrag", "1"}},
         "ongeldige poort"},
        {json{{"terminalIp", "10.0.0.1"}, {"bedrag", "0"}}, "ongeldig bedrag"},
        {json{{"terminalIp", "10.0.0.1"}, {"bedrag", "100000,01"}}, "ongeldig bedrag"},
    };
    for (const auto& [body, error] : cases) {
        const auto response = service.post_json("/opi/betaal", body);
        EXPECT_EQ(response.status, 400) << body.dump();
        EXPECT_EQ(response.body, error_body(error)) << body.dump();
    }
    // A refused port comes after the framing has been stored; a refused framing stores nothing.
    service.post_json("/opi/betaal",
                      json{{"terminalIp", "10.0.0.1"}, {"poort", -1}, {"framing", "len2"}});
    // A valid framing is stored before the port is checked, so port -1 fails only after len2 has
    // been kept.
    EXPECT_EQ(current_framing_for_test(service.opi()), "len2");
    // "geen " with a trailing space is refused and leaves the stored framing unchanged.
    service.post_json("/opi/betaal", json{{"terminalIp", "10.0.0.1"}, {"framing", "geen "}});
    EXPECT_EQ(current_framing_for_test(service.opi()), "len2");
    // A port sent as a float fails parsing, even though 4101.0 is whole.
    EXPECT_EQ(service.post("/opi/betaal", R"({"poort":4101.0,"terminalIp":"10.0.0.1"})").body,
              error_body("ongeldige aanvraag"));
}

TEST(OpiRoutes, SettingsReportReachabilityAndStartTheListener) {
    OpiService service;
    // The peer never answers; reachability needs only a successful connect.
    TerminalPeer terminal([](PeerConnection&, const std::string&) {});
    const std::uint16_t device_port = free_port();
    // Surrounding spaces are trimmed from terminalIp, as the log line shows.
    const json reachable =
        body_json(service.post_json("/opi/instellen", json{{"terminalIp", " 127.0.0.1 "},
                                                           {"poort", terminal.port()},
                                                           {"toestelPoort", device_port}}));
    EXPECT_EQ(reachable["ok"], true);
    EXPECT_EQ(reachable["melding"], "Pinterminal bereikbaar.");
    EXPECT_EQ(reachable["versie"], "0.1.1");
    // The firewall outcome depends on the host, so any of the three values is accepted.
    EXPECT_TRUE(reachable["firewall"] == "ok" || reachable["firewall"] == "toegevoegd" ||
                reachable["firewall"] == "mislukt");
    EXPECT_TRUE(reachable["lokaleIPs"].is_array());
    EXPECT_TRUE(service.log().contains("[OPI] Luistert op toestelpoort " +
                                       std::to_string(device_port) + " (terminal 127.0.0.1)"));

    const std::uint16_t closed = free_port();
    // An unreachable terminal is still a 200 reply, with ok false and the address in the message.
    const auto unreachable = service.post_json(
        "/opi/instellen",
        json{{"terminalIp", "127.0.0.1"}, {"poort", closed}, {"toestelPoort", device_port}});
    EXPECT_EQ(unreachable.status, 200);
    EXPECT_EQ(body_json(unreachable)["ok"], false);
    EXPECT_EQ(body_json(unreachable)["melding"],
              "Pinterminal niet bereikbaar op 127.0.0.1:" + std::to_string(closed) +
                  ". Controleer IP-adres, poort en of de terminal aan staat.");

    // The listener started by the first call keeps running after the failed reachability check.
    const json info = body_json(service.get("/opi/info"));
    EXPECT_EQ(info["luistert"], true);
    EXPECT_EQ(info["toestelPoort"], device_port);
}

TEST(OpiDevicePort, ListenerMovesToANewPortAndFailsCleanly) {
    OpiService service;
    const std::uint16_t first = free_port();
    const std::uint16_t second = free_port();
    auto settings = [&](std::uint16_t port) {
        return json{{"terminalIp", "127.0.0.1"}, {"poort", free_port()}, {"toestelPoort", port}};
    };
    ASSERT_EQ(service.post_json("/opi/instellen", settings(first)).status, 200);
    ASSERT_EQ(service.post_json("/opi/instellen", settings(second)).status, 200);
    // Moving to another port stops the old listener and logs why.
    EXPECT_TRUE(service.log().wait_for("[OPI] Luisteraar gestopt: andere poort ingesteld"));
    EXPECT_TRUE(service.log().contains("[OPI] Luistert op toestelpoort " + std::to_string(second)));
    EXPECT_FALSE(connect_to(first).is_open());
    EXPECT_TRUE(connect_to(second).is_open());

    // A port held by another program: the call fails and no port listens afterwards.
    UniqueFd holder(::socket(AF_INET, SOCK_STREAM, 0));
    // The zeroed address binds all interfaces, so the listening socket occupies the port for every
    // address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    const std::uint16_t taken = free_port();
    address.sin_port = htons(taken);
    ::bind(holder.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(holder.get(), 1);
    // A busy port gives 500 with the operating system's error text.
    const auto failed = service.post_json("/opi/instellen", settings(taken));
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body,
              error_body("kon niet luisteren op toestelpoort " + std::to_string(taken) +
                         ": Address already in use (os error 98)"));
    // After the failed move, no listener is left running.
    EXPECT_EQ(body_json(service.get("/opi/info"))["luistert"], false);
    // A short pause lets the listener stopped during the failed move close its socket before the
    // check.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(connect_to(second).is_open());
}

TEST(OpiDevicePort, OnlyTheTerminalsAddressIsAdmitted) {
    OpiService service;
    const std::uint16_t device_port = free_port();
    ASSERT_FALSE(ensure_device_listener(service.opi_shared(), device_port, "127.0.0.2"));
    make_current_payment(service);
    const std::string request =
        "<DeviceRequest RequestType=\"Output\"><Output OutDeviceTarget=\"CashierDisplay\">"
        "<TextLine>Hallo</TextLine></Output></DeviceRequest>";

    // connect_from binds the local source address, so the listener sees 127.0.0.1.
    PeerConnection stranger = connect_from("127.0.0.1", device_port);
    stranger.send_message(request);
    // A refused peer is closed without a reply and logged with the address that was expected.
    EXPECT_EQ(stranger.read_message(), std::nullopt);  // closed unanswered
    EXPECT_TRUE(
        service.log().wait_for("[OPI] Verbinding geweigerd van 127.0.0.1 (verwacht 127.0.0.2)"));

    PeerConnection terminal = connect_from("127.0.0.2", device_port);
    terminal.send_message(request);
    const auto answer = terminal.read_message();
    ASSERT_TRUE(answer);
    // Each output element is answered with its own OutResult.
    EXPECT_NE(answer->find("<Output OutDeviceTarget=\"CashierDisplay\" OutResult=\"Success\"/>"),
              std::string::npos);
    EXPECT_TRUE(service.log().contains("[OPI] Toestelverbinding geopend door 127.0.0.2"));
    // Without an id, status shows the current payment, whose bericht now holds the displayed text.
    EXPECT_EQ(body_json(service.get("/opi/status"))["bericht"], "Hallo");
}

TEST(OpiDevicePort, UnknownMessagesIdleConnectionsAndOutputWithoutPayment) {
    OpiService service;
    const std::uint16_t device_port = free_port();
    // An empty expected address admits any peer.
    ASSERT_FALSE(ensure_device_listener(service.opi_shared(), device_port, ""));
    PeerConnection terminal = connect_to(device_port);

    // A card request on the device port is only logged; the connection stays open for the next
    // message.
    terminal.send_message("<CardServiceRequest RequestType=\"CardPayment\"/>");
    EXPECT_TRUE(service.log().wait_for("[OPI] Onbekend bericht op toestelpoort genegeerd"));
    // Output and input in one request with no payment running: the print succeeds, the input times
    // out at once, and the overall result is Timeout.
    terminal.send_message(
        "<DeviceRequest><Output OutDeviceTarget=\"Printer\"><TextLine>x</TextLine>"
        "</Output><Input><Command>Q</Command></Input></DeviceRequest>");
    const auto answer = terminal.read_message();  // same connection, no payment: at once
    ASSERT_TRUE(answer);
    // Targets and RequestType are echoed as received, so missing attributes come back empty.
    EXPECT_EQ(*answer,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<DeviceResponse RequestType=\"\" OverallResult=\"Timeout\">\n"
              "  <Output OutDeviceTarget=\"Printer\" OutResult=\"Success\"/>\n"
              "  <Input InDeviceTarget=\"\" InResult=\"Timeout\">\n"
              "  </Input>\n"
              "</DeviceResponse>");
    EXPECT_TRUE(service.log().contains("[OPI] Uitvoer zonder lopende betaling (Printer)"));
    // Silent past the read limit (3 s in tests): the connection ends with a log line.
    EXPECT_TRUE(service.log().wait_for("[OPI] Toestelverbinding: i/o timeout", 10s));
}

TEST(OpiDevicePort, QuestionsAnswersAndTimeouts) {
    OpiService service;
    const std::uint16_t device_port = free_port();
    ASSERT_FALSE(ensure_device_listener(service.opi_shared(), device_port, ""));
    make_current_payment(service);
    const std::string question =
        "<DeviceRequest RequestType=\"Input\"><Input InDeviceTarget=\"CashierKeyboard\">"
        "<Command>GetConfirmation</Command></Input></DeviceRequest>";

    // Unanswered: Timeout after the question's limit (2 s in tests), then no question is open.
    PeerConnection terminal = connect_to(device_port);
    terminal.send_message(question);
    // The empty id makes the wait follow the current payment.
    service.wait_for_status("", [](const json& r) { return r.contains("invoer"); });
    // This read blocks until the question's limit has passed.
    const auto timed_out = terminal.read_message();
    ASSERT_TRUE(timed_out);
    EXPECT_NE(timed_out->find("OverallResult=\"Timeout\""), std::string::npos);
    // A question that timed out is no longer open.
    EXPECT_EQ(service.post("/opi/invoer", R"({"akkoord":true})").body,
              error_body("Er staat geen vraag van de terminal open."));

    // Answered no; a second answer before the terminal took the first is refused.
    terminal.send_message(question);
    service.wait_for_status("", [](const json& r) { return r.contains("invoer"); });
    {
        // Hold the state lock so the connection cannot take the first answer in between.
        const std::lock_guard lock(service.opi().mutex);
        // Copies the open question's answer sender; the first try_send fills it and the second is
        // refused.
        auto sender = *service.opi().state.current->invoer->answer;
        EXPECT_TRUE(sender.try_send(false));
        EXPECT_FALSE(sender.try_send(true));
    }
    const auto answered = terminal.read_message();
    ASSERT_TRUE(answered);
    // The terminal receives the first answer, false.
    EXPECT_NE(answered->find("<InBoolean>false</InBoolean>"), std::string::npos) << *answered;
    // Once the answer has been taken, the question is closed.
    EXPECT_EQ(service.post("/opi/invoer", "{}").body,
              error_body("Er staat geen vraag van de terminal open."));
}

TEST(OpiDevicePort, ALaterQuestionReplacesTheEarlierOne) {
    OpiService service;
    const std::uint16_t device_port = free_port();
    ASSERT_FALSE(ensure_device_listener(service.opi_shared(), device_port, ""));
    make_current_payment(service);
    // A question with no target attributes is still treated as a question.
    auto question = [](std::string_view command) {
        return "<DeviceRequest><Input><Command>" + std::string(command) +
               "</Command></Input></DeviceRequest>";
    };
    PeerConnection first = connect_to(device_port);
    first.send_message(question("Eerste"));
    service.wait_for_status("", [](const json& r) { return r.contains("invoer"); });
    PeerConnection second = connect_to(device_port);
    second.send_message(question("Tweede"));
    // The earlier question is dropped at once, and closing it leaves the later one open.
    const auto dropped = first.read_message();
    ASSERT_TRUE(dropped);
    EXPECT_NE(dropped->find("InResult=\"Timeout\""), std::string::npos);
    // Status now shows the later question as the open one.
    EXPECT_EQ(body_json(service.get("/opi/status"))["invoer"]["commando"], "Tweede");
    EXPECT_EQ(service.post("/opi/invoer", R"({"akkoord":true})").status, 200);
    // The page's answer goes to the later connection.
    const auto answered = second.read_message();
    ASSERT_TRUE(answered);
    EXPECT_NE(answered->find("<InBoolean>true</InBoolean>"), std::string::npos);
}

}  // namespace
}  // namespace brisko::testing
