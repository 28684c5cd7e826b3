/*
 * Tests the two halves of the device exchange: how a terminal's Output reaches a Betaling through
 * output_lines and apply_device_output, and the exact DeviceResponse text that device_response
 * builds from a request and a DeviceAnswer. The payment checks run in order on one Betaling, so
 * each expectation depends on the state that the calls before it left.
 */
#include "opi/device/device_connection.h"

#include <gtest/gtest.h>

#include "opi/routes/payment_bounds.h"

namespace brisko {
namespace {

// A parse failure is reported with the parser's error and yields an empty element, so the test
// goes on and fails on its own expectations instead of using a missing value.
XmlElement parsed(std::string_view text) {
    auto element = parse_xml(text);
    EXPECT_TRUE(element) << element.error();
    return element ? *element : XmlElement{};
}

TEST(DeviceOutput, DisplaysAndPrinters) {
    Betaling payment;
    const XmlElement cashier = parsed(
        "<Output OutDeviceTarget=\"CashierDisplay\"><TextLine>Kaart insteken </TextLine>"
        "<TextLine></TextLine></Output>");
    // The expected text shows the trailing blank of the first TextLine gone and the empty second
    // line adding nothing; berichtNr counts this one change.
    apply_device_output(payment, "CashierDisplay", output_lines(cashier));
    EXPECT_EQ(payment.bericht, "Kaart insteken");
    EXPECT_EQ(payment.berichtNr, 1);

    apply_device_output(payment, "CustomerDisplay", {"Welkom"});  // only fills an empty text
    EXPECT_EQ(payment.bericht, "Kaart insteken");
    apply_device_output(payment, "CashierDisplay", {"  ", ""});  // blank: no change
    EXPECT_EQ(payment.berichtNr, 1);

    Betaling fresh;
    apply_device_output(fresh, "CustomerDisplay", {"Welkom", "bij ons"});
    EXPECT_EQ(fresh.bericht, "Welkom\nbij ons");

    const XmlElement printer = parsed(
        "<Output OutDeviceTarget=\"Printer\"><TextLine>  Bon  "
        "1\r\n</TextLine><TextLine>b</TextLine>"
        "<TextLine> c</TextLine></Output>");
    // Printer lines keep their leading and inner blanks and lose only trailing blanks, CR and LF,
    // so "  Bon  1\r\n" is kept as "  Bon  1".
    apply_device_output(payment, "Printer", output_lines(printer));
    ASSERT_EQ(payment.bonnen.size(), 1u);
    EXPECT_EQ(payment.bonnen[0]->doel, "Printer");
    EXPECT_EQ(payment.bonnen[0]->regels, (std::vector<std::string>{"  Bon  1", "b", " c"}));

    // A display text is kept only up to its bound.
    apply_device_output(payment, "CashierDisplay", {std::string(1 << 20, 'x')});
    // The text offered is 1 << 20 = 1048576 bytes; what is stored stops at kMaxTerminalTextBytes.
    EXPECT_EQ(payment.bericht.size(), kMaxTerminalTextBytes);
}

TEST(DeviceResponse, EchoesTheRequestAndReportsEachPart) {
    const XmlElement request = parsed(
        "<DeviceRequest RequestType=\"Output&amp;Input\" WorkstationID=\"W&quot;1\" POPID=\"\" "
        "RequestID=\"9\"/>");
    DeviceAnswer answer;
    answer.output_targets = {"CashierDisplay", "Printer<"};
    answer.had_input = true;
    answer.input_target = "CashierKeyboard";
    answer.input_answer = true;
    // Attribute values are escaped again on the way out: the quote in W"1 comes back as &#34;, the
    // & as &amp;, and the target Printer< as &lt;. The empty POPID is not echoed.
    EXPECT_EQ(device_response(request, answer),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<DeviceResponse RequestType=\"Output&amp;Input\" WorkstationID=\"W&#34;1\" "
              "RequestID=\"9\" OverallResult=\"Success\">\n"
              "  <Output OutDeviceTarget=\"CashierDisplay\" OutResult=\"Success\"/>\n"
              "  <Output OutDeviceTarget=\"Printer&lt;\" OutResult=\"Success\"/>\n"
              "  <Input InDeviceTarget=\"CashierKeyboard\" InResult=\"Success\">\n"
              "    <InputValue><InBoolean>true</InBoolean></InputValue>\n"
              "  </Input>\n"
              "</DeviceResponse>");

    // An Input with no answer turns both InResult and OverallResult into Timeout, and RequestType
    // is still written, empty, when the request had none.
    answer.output_targets.clear();
    answer.input_answer.reset();
    EXPECT_EQ(device_response(parsed("<DeviceRequest/>"), answer),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<DeviceResponse RequestType=\"\" OverallResult=\"Timeout\">\n"
              "  <Input InDeviceTarget=\"CashierKeyboard\" InResult=\"Timeout\">\n"
              "  </Input>\n"
              "</DeviceResponse>");
    // A default DeviceAnswer writes no Input element, and request attributes such as
    // ApplicationSender are echoed.
    EXPECT_EQ(
        device_response(parsed("<DeviceRequest ApplicationSender=\"T\"/>"), DeviceAnswer{}),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<DeviceResponse RequestType=\"\" ApplicationSender=\"T\" OverallResult=\"Success\">\n"
        "</DeviceResponse>");
}

}  // namespace
}  // namespace brisko
