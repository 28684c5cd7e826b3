/*
 * Tests the payment exchange without a terminal: the exact bytes of both requests, the shape of
 * the timestamp, and how apply_payment_outcome turns each kind of reply into status, fout,
 * resultaat and card fields. Replies are written as text and parsed with parse_xml, so every case
 * takes the path a received reply would. payment_of fixes id 42 and amount 12.50, which each reply
 * is matched against. Most tests are tables that pair a reply and the terminal's bericht with the
 * expected status and Dutch error text.
 */
#include "opi/exchange/payment_exchange.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

// Busy and DeviceUnavailable both lead to this text; the table shows " Terminal: " plus the
// bericht appended when the bericht is not empty.
constexpr std::string_view kBusyText =
    "De betaling kon niet starten: de pinterminal is bezet of niet beschikbaar. Wacht tot de "
    "terminal vrij is en probeer het opnieuw, of kies een andere betaalwijze.";

// Id 42 equals the RequestID that response() writes, so only replies that change that attribute
// fall outside this payment.
Betaling payment_of(std::string bedrag, std::string bericht = "") {
    Betaling payment;
    payment.id = "42";
    payment.bedrag = std::move(bedrag);
    payment.bericht = std::move(bericht);
    return payment;
}

// The reply is parsed first, so text that is not XML reaches apply_payment_outcome as a failed
// parse inside PaymentReply, not as an ExchangeFailure.
Betaling outcome(std::string_view reply, std::string bericht = "") {
    Betaling payment = payment_of("12.50", std::move(bericht));
    apply_payment_outcome(payment, PaymentReply(parse_xml(reply)));
    return payment;
}

// A reply to payment 42, as a terminal that echoes the request's type and id sends it.
std::string response(std::string_view result, std::string_view inner = "") {
    // `inner` goes between the tags as given, so cases can add TotalAmount, Tender, Terminal or
    // CardValue children.
    return "<CardServiceResponse RequestType=\"CardPayment\" RequestID=\"42\" OverallResult=\"" +
           std::string(result) + "\">" + std::string(inner) + "</CardServiceResponse>";
}

TEST(PaymentExchange, RequestsAreExact) {
    // The id "7<" comes out as 7&lt; in the attribute, and the layout, indentation and newlines
    // must match byte for byte.
    EXPECT_EQ(card_payment_request("7<", "12.50", "2025-03-14T10:15:30"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<CardServiceRequest RequestType=\"CardPayment\" ApplicationSender=\"BriskoPOS\" "
              "WorkstationID=\"BriskoPOS\" RequestID=\"7&lt;\">\n"
              "  <POSdata LanguageCode=\"nl\">\n"
              "    <POSTimeStamp>2025-03-14T10:15:30</POSTimeStamp>\n"
              "  </POSdata>\n"
              "  <TotalAmount Currency=\"EUR\">12.50</TotalAmount>\n"
              "</CardServiceRequest>");
    // The abort has the same header and POSdata as the payment but no TotalAmount.
    EXPECT_EQ(abort_request("7", "2025-03-14T10:15:30"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<CardServiceRequest RequestType=\"AbortRequest\" ApplicationSender=\"BriskoPOS\" "
              "WorkstationID=\"BriskoPOS\" RequestID=\"7\">\n"
              "  <POSdata LanguageCode=\"nl\">\n"
              "    <POSTimeStamp>2025-03-14T10:15:30</POSTimeStamp>\n"
              "  </POSdata>\n"
              "</CardServiceRequest>");
    // The value is the current time, so only its shape is checked: 19 characters with a T at index
    // 10, as in 2025-03-14T10:15:30.
    const std::string stamp = pos_timestamp();
    EXPECT_EQ(stamp.size(), 19u);
    EXPECT_EQ(stamp[10], 'T');
}

TEST(PaymentExchange, FailuresWithoutReply) {
    // A request that never left ends as mislukt, and the bericht GEWEIGERD does not appear in
    // fout.
    Betaling unsent = payment_of("12.50", "GEWEIGERD");
    apply_payment_outcome(unsent, PaymentReply(ExchangeFailure{"dial tcp x: refused", false}));
    EXPECT_EQ(unsent.status, "mislukt");
    EXPECT_EQ(
        unsent.fout,
        "Pinterminal niet bereikbaar. Controleer of de terminal aan staat en verbonden is met "
        "het netwerk.");

    // Once the request had gone the outcome stays onbekend, and the failure's text is shown inside
    // the message.
    Betaling sent = payment_of("12.50");
    apply_payment_outcome(sent, PaymentReply(ExchangeFailure{"i/o timeout", true}));
    EXPECT_EQ(sent.status, "onbekend");
    EXPECT_EQ(sent.fout,
              "Geen antwoord van de pinterminal (i/o timeout). Controleer op de terminal of de "
              "betaling gelukt is.");

    const std::string unexpected =
        "Onverwacht antwoord van de pinterminal. Controleer op de terminal of de betaling gelukt "
        "is.";
    // Both text that is not XML and an element other than CardServiceResponse count as an
    // unexpected reply, with resultaat left empty.
    for (const char* reply : {"not xml", "<CardServiceRequest OverallResult=\"Success\"/>"}) {
        const Betaling payment = outcome(reply);
        EXPECT_EQ(payment.status, "onbekend") << reply;
        EXPECT_EQ(payment.fout, unexpected) << reply;
        EXPECT_EQ(payment.resultaat, "") << reply;
    }
}

TEST(PaymentExchange, OverallResultTable) {
    struct Case {
        std::string reply;
        std::string bericht;
        std::string status;
        std::string fout;
    };
    // Row by row: 12,5 is taken as equal to 12.50; 12.40 leaves the outcome onbekend, with no
    // bericht in fout; a missing TotalAmount or one of 0 still gives geslaagd; Aborted ignores the
    // bericht; OverallResult is matched case-sensitively, so "success" and a missing attribute
    // fall to the generic refusal; namespace prefixes on the element and its attributes make no
    // difference.
    const Case cases[] = {
        {response("Success", "<TotalAmount>12,5</TotalAmount>"), "", "geslaagd", ""},
        {response("Success", "<TotalAmount>12.40</TotalAmount>"), "X", "onbekend",
         "Goedgekeurd bedrag (12.40) wijkt af van het gevraagde bedrag (12.50)."},
        {response("Success"), "", "geslaagd", ""},
        {response("Success", "<TotalAmount>0</TotalAmount>"), "", "geslaagd", ""},
        {response("Aborted"), "GEWEIGERD", "afgebroken", "Betaling afgebroken."},
        {response("Busy"), "", "mislukt", std::string(kBusyText)},
        {response("DeviceUnavailable"), "Bezet", "mislukt",
         std::string(kBusyText) + " Terminal: Bezet"},
        {response("TimedOut"), "Geen kaart", "mislukt",
         "Betaling verlopen: geen kaart aangeboden. Terminal: Geen kaart"},
        {response("Failure"), "GEWEIGERD", "mislukt",
         "Betaling geweigerd of mislukt (Failure). Terminal: GEWEIGERD"},
        {response("success"), "", "mislukt", "Betaling geweigerd of mislukt (success)."},
        {"<CardServiceResponse RequestType=\"CardPayment\" RequestID=\"42\"/>", "", "mislukt",
         "Betaling geweigerd of mislukt ()."},
        {"<?xml version=\"1.0\"?><ns:CardServiceResponse xmlns:ns=\"urn:x\" "
         "ns:RequestType=\"CardPayment\" ns:RequestID=\"42\" ns:OverallResult=\"Success\"/>",
         "", "geslaagd", ""},
    };
    for (const auto& c : cases) {
        // Each row starts from payment 42 for 12.50 with that row's bericht.
        const Betaling payment = outcome(c.reply, c.bericht);
        EXPECT_EQ(payment.status, c.status) << c.reply;
        EXPECT_EQ(payment.fout, c.fout) << c.reply;
    }
}

// A reply that answers another request is not this payment's outcome, whatever it says; one that
// leaves the request's id or type out is read by its OverallResult.
TEST(PaymentExchange, ReplyToAnotherRequestLeavesTheOutcomeOpen) {
    // Every reply says Success and names VISA, so only the id and type attributes decide whether
    // the outcome is taken.
    const auto reply = [](std::string_view attributes) {
        return "<CardServiceResponse " + std::string(attributes) +
               " OverallResult=\"Success\"><CardValue CardCircuit=\"VISA\"/></CardServiceResponse>";
    };
    const std::string check = ". Controleer op de terminal of de betaling gelukt is.";
    const std::string intro = "Het antwoord van de pinterminal hoort niet bij deze betaling (";
    struct Case {
        std::string reply;
        std::string mismatch;
    };
    // The id is compared exactly, so a leading space is a mismatch. When both differ, id is named
    // before type, and the newline from &#10; is shown as \n.
    const Case cases[] = {
        {reply("RequestType=\"CardPayment\" RequestID=\"41\""),
         "RequestID \"41\" in plaats van \"42\")"},
        {reply("RequestType=\"CardPayment\" RequestID=\"\""),
         "RequestID \"\" in plaats van \"42\")"},
        {reply("RequestType=\"CardPayment\" RequestID=\" 42\""),
         "RequestID \" 42\" in plaats van \"42\")"},
        {reply("RequestType=\"AbortRequest\" RequestID=\"42\""),
         "RequestType \"AbortRequest\" in plaats van \"CardPayment\")"},
        {reply("RequestType=\"\" RequestID=\"42\""),
         "RequestType \"\" in plaats van \"CardPayment\")"},
        {reply("RequestType=\"AbortRequest\" RequestID=\"4&#10;1\""),
         "RequestID \"4\\n1\" in plaats van \"42\", RequestType \"AbortRequest\" in plaats van "
         "\"CardPayment\")"},
    };
    for (const auto& c : cases) {
        const Betaling payment = outcome(c.reply, "GEWEIGERD");
        // Nothing from a mismatched reply is copied: resultaat and kaartmerk stay empty even
        // though it says Success and VISA.
        EXPECT_EQ(payment.status, "onbekend") << c.reply;
        EXPECT_EQ(payment.fout, intro + c.mismatch + check) << c.reply;
        EXPECT_EQ(payment.resultaat, "") << c.reply;
        EXPECT_EQ(payment.kaartmerk, "") << c.reply;
    }
    // A reply that lacks one or both attributes is no mismatch, so it is read by its OverallResult
    // and its card fields are copied.
    for (const auto& attributes : {"RequestType=\"CardPayment\"", "RequestID=\"42\"", ""}) {
        const Betaling payment = outcome(reply(attributes), "GEWEIGERD");
        EXPECT_EQ(payment.status, "geslaagd") << attributes;
        EXPECT_EQ(payment.fout, "") << attributes;
        EXPECT_EQ(payment.kaartmerk, "VISA") << attributes;
    }
}

TEST(PaymentExchange, CardFields) {
    // Authorisation is found inside Tender. CardValue's CardCircuit comes before Authorisation's,
    // the PAN is trimmed, and an empty ApprovalCode gives way to AcquirerBatch.
    const Betaling both = outcome(response(
        "Success",
        "<Terminal TerminalID=\"T-1\"/><Tender><TotalAmount>12.50</TotalAmount>"
        "<Authorisation ApprovalCode=\"\" AcquirerBatch=\"017\" CardCircuit=\"MAESTRO\"/></Tender>"
        "<CardValue CardCircuit=\"VISA\"><CardPAN> 1234 </CardPAN></CardValue>"));
    EXPECT_EQ(both.resultaat, "Success");
    EXPECT_EQ(both.terminalId, "T-1");
    EXPECT_EQ(both.kaartmerk, "VISA");
    EXPECT_EQ(both.kaartnummer, "1234");
    EXPECT_EQ(both.autorisatie, "017");

    const Betaling fallback = outcome(response(
        "Success", "<CardValue/><Authorisation ApprovalCode=\"A1\" CardCircuit=\"MAESTRO\"/>"));
    EXPECT_EQ(fallback.kaartmerk, "MAESTRO");
    EXPECT_EQ(fallback.autorisatie, "A1");
    EXPECT_EQ(fallback.kaartnummer, "");
}

}  // namespace
}  // namespace brisko
